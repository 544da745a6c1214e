#pragma once
// The write guard's question (dialog 169): may the program rewrite a boot area?

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string_view>

#include "platform/host.h"

namespace koru {

class GuardDialog : public QDialog {
 public:
  GuardDialog(std::string_view text, QWidget* parent);

  QPushButton* allow_button() const { return allow_; }
  QPushButton* refuse_button() const { return refuse_; }
  QCheckBox* silence_box() const { return silence_; }
  QLabel* text_label() const { return text_; }

  // The answer the dialog ended with: "許可する" allows (and with the box ticked silences
  // the guard until the program ends), "許可しない", Escape and the close box refuse.
  GuardAnswer answer() const;

 private:
  QPushButton* allow_;
  QPushButton* refuse_;
  QCheckBox* silence_;
  QLabel* text_;
};

// Runs the dialog modally.
GuardAnswer ask_guard_question(std::string_view text, QWidget* parent);

}  // namespace koru
