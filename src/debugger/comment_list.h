#pragma once
// The debugger's comment file "comment.lst": names for data addresses and labels for
// code addresses, shown beside disassembly lines and memory accesses.
//
// The file is plain text, one entry per line:
//   [e80000 e8002f] ;CRTC      data section: a range of addresses (both ends included)
//   [e8e007] ;SYSPORT          data section: a single address
//   #                          ends the data section; the code section follows
//   [ff0010] ;reset            code section: the label of an instruction address
//   #                          ends the code section; the rest of the file is ignored
// Addresses are hexadecimal. Only the first word after ";" is used. Lines that do not
// have one of these forms are skipped.

#include <cstdint>
#include <string>
#include <string_view>

namespace koru {

// Reads "comment.lst" from `first_folder`, else from `second_folder` (an empty folder
// means the current one). Returns false and leaves the list empty when neither exists.
bool load_comment_list(std::string_view first_folder, std::string_view second_folder);

// Replaces the list by the entries parsed from `text`, the contents of a comment file.
void set_comment_list(std::string_view text);

void free_comment_list();

// Appends the name of the first data entry whose range holds `address` to `comment`,
// after a "," when `comment` is not empty. Nothing when no entry holds it.
void data_comment(uint32_t address, std::string& comment);

// Appends the label of the code entry for exactly `address`, in the same way.
void code_label(uint32_t address, std::string& comment);

}  // namespace koru
