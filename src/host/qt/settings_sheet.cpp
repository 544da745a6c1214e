// The settings sheet's pages, their controls and how each hands its values back to the
// options.

#include "host/qt/settings_sheet.h"

#include "host/qt/ui_texts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/init.h"
#include "app/load_cfg.h"
#include "base/paths.h"
#include "base/startup_log.h"
#include "base/user_file.h"
#include "host/joystick_map.h"
#include "host/midi/host_midi.h"
#include "host/qt/koru_window.h"
#include "host/qt/qt_host.h"
#include "host/sdl/sdl_joysticks.h"
#include "io/io_joy.h"
#include "io/io_midi.h"
#include "machine/machine_state.h"
#include "sound/io_fm.h"
#include "sound/x68sound.h"
#include "storage/host_drive.h"
#include "video/video_output.h"

namespace koru {
namespace {

// Index of the tab shown last, kept in memory and shared by the sheets opened one after another.
// The tab handler writes it, and the constructor checks its range before using it.
int g_remembered_page = 0;

// Gives the running machine's options themselves, not a copy. A store() writes straight into them,
// so it has to copy the old values first when it must tell afterwards what changed.
Options& opt() { return machine.options; }

QString u(const char* text) { return ui(text); }

// What the spin boxes show for a setting: the latency within their range, the main memory
// the machine gets (also when MEMSIZE is not set). The setting is taken only when the
// user changes what is shown.
int shown_latency_ms(const Options& o) { return std::clamp<int32_t>(o.fmlate, kLeastLatencyMs, kMostLatencyMs); }
// Shifting by 20 turns bytes into whole megabytes and drops a remainder: 12582912 bytes show as
// 12.
int shown_memory_mb(const Options& o) { return static_cast<int>(main_memory_bytes(o) >> 20); }

// The word wrap keeps a long sentence from forcing the whole sheet to its width.
QLabel* note(const char* text, QWidget* parent) {
  auto* l = new QLabel(u(text), parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// Unlike radios(), this does not place the control: the caller must add the box to a layout. The
// object name comes from the id, as in "check1071", and is unique only within a page, since
// check1041 exists on two of them. Look it up from the page, not from the sheet.
QCheckBox* SettingsPage::check(const char* text, int id) {
  auto* c = new QCheckBox(u(text), this);
  c->setObjectName(QString("check%1").arg(id));
  return c;
}

// A button's id within its group is its position in texts, and that position is the option's
// value; the numbers in first_id or ids go into the object name alone. With first id 1120 the
// third button is value 2, named "radio1122". Reordering the texts therefore changes what gets
// saved. When ids is given, it needs an entry for each text, as ids[i] is read without a check.
QButtonGroup* SettingsPage::radios(const std::vector<const char*>& texts, int first_id, const char* title,
                                   std::vector<int> ids) {
  auto* box = new QGroupBox(title ? u(title) : QString(), this);
  auto* column = new QVBoxLayout(box);
  // The group is a child of the box, so it is destroyed together with the buttons it manages.
  auto* group = new QButtonGroup(box);
  for (size_t i = 0; i < texts.size(); ++i) {
    auto* r = new QRadioButton(u(texts[i]), box);
    int id = ids.empty() ? first_id + static_cast<int>(i) : ids[i];
    r->setObjectName(QString("radio%1").arg(id));
    group->addButton(r, static_cast<int>(i));
    column->addWidget(r);
  }
  // The box goes into whatever layout_ points to at this moment, so a page must set layout_ before
  // the call and can redirect later groups by changing it.
  layout_->addWidget(box);
  return group;
}

void SettingsPage::set_radio(QButtonGroup* g, int32_t index) {
  if (QAbstractButton* b = g->button(index)) {
    b->setChecked(true);
    return;
  }
  // A value without a button of its own leaves every button clear.
  g->setExclusive(false);
  // An exclusive group refuses to uncheck its checked button, so this loop works only while
  // exclusivity is off.
  for (QAbstractButton* b : g->buttons()) b->setChecked(false);
  g->setExclusive(true);
}

// The counterpart of set_radio(). checkedId() is -1 when no button is down, and the caller's own
// value then comes back. An option of 9 in a group of six thus shows no choice and is stored as 9
// again, unless the user picks a button.
int32_t SettingsPage::radio(QButtonGroup* g, int32_t unchanged) {
  int id = g->checkedId();
  return id < 0 ? unchanged : id;
}

// Turns a port's full name into the text saved for it, leaving out a trailing pair of numbers so
// that the setting does not depend on them. "Synth 20:0" becomes "Synth", provided choose_port()
// finds the same port by that start. A name without such an ending is saved whole. The index must
// be a valid one in ports.
std::string midi_port_setting(const std::vector<std::string>& ports, size_t index) {
  const std::string& name = ports[index];
  size_t space = name.rfind(' ');
  if (space == std::string::npos) return name;
  std::string_view numbers = std::string_view(name).substr(space + 1);
  size_t colon = numbers.find(':');
  // The colon needs something on both sides, so "20:" and ":0" fail here. The loop then lets just
  // this first colon pass, which makes "1:2:3" fail at its second one.
  bool all_digits = colon != std::string_view::npos && colon > 0 && colon + 1 < numbers.size();
  for (size_t i = 0; all_digits && i < numbers.size(); ++i)
    all_digits = i == colon || (numbers[i] >= '0' && numbers[i] <= '9');
  if (!all_digits) return name;
  std::string start = name.substr(0, space);
  // A start that an earlier port's name shares would choose that port: the full name then.
  return HostMidi::choose_port(ports, start) == static_cast<int>(index) ? start : name;
}

// The slider is logarithmic: its position is 1000 times the natural logarithm of the volume, so
// equal steps change the volume by an equal ratio. Volume 100 gives 4605.17, cut to 4605. Values
// below 1 have no usable logarithm and sit at the left end.
int32_t volume_slider_position(int32_t fmvol) {
  if (fmvol < 1) return 0;
  return static_cast<int32_t>(1000.0 * std::log(static_cast<double>(fmvol)));
}

// Undoes volume_slider_position(). The added 1 makes up for the fraction cut there: position 4605
// gives exp(4.606) = 100.08, so 100, where exp(4.605) would end at 99. Up to 999 a volume survives
// the round trip; above that, one position spans more than one unit and the result can be a little
// higher. Position 0 gives 1, so the slider cannot produce 0.
int32_t volume_from_slider(int32_t position) {
  return static_cast<int32_t>(std::exp(static_cast<double>(position + 1) / 1000.0));
}

namespace {

// "画面/速度": drawing interval, frame pacing, window size and the MPU clock limits.
class CMyPropertyPage1 : public SettingsPage {
 public:
  CMyPropertyPage1(QtHost& host, QWidget* parent) : SettingsPage(parent), host_(host) {
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    // radios() adds its boxes to layout_, so this sends the next groups to the left column; the
    // switch further down sends the clock groups to the right one. Check boxes ignore layout_ and
    // are added by hand.
    layout_ = left;
    speed_ = radios({"x1", "x2", "x3", "x4", "x8", "x1.5"}, 1005, "描画間隔");
    frame_ = check("55f/s", 1071);
    left->addWidget(frame_);
    crt_ = radios({"ノーマル", "X68000サイズ", "拡大しない", "全画面拡大"}, 1120, nullptr);
    autosize_ = check("windowsサイズ可変", 1054);
    ddraw_ = check("DirectDraw", 1126);
    // A Windows service: kept in the settings file, not offered here.
    ddraw_->setEnabled(false);
    ddraw_->setToolTip(not_on_linux_note());
    left->addWidget(autosize_);
    left->addWidget(ddraw_);
    left->addWidget(new QLabel(not_on_linux_note(), this));
    left->addStretch();
    layout_ = right;
    auto* buffer = new QGroupBox(u("内部バッファ"), this);
    auto* buffer_column = new QVBoxLayout(buffer);
    sel15_ = check("15bpp選択/(16bpp時) ((R)速度に影響します）", 1057);
    buffer_column->addWidget(sel15_);
    right->addWidget(buffer);
    minclock_ = radios({"10MHz", "5MHz"}, 0, "MPUの下限クロック", {1137, 1138});
    maxclock_ = radios({"10MHz", "16MHz", "20MHz", "無制限"}, 1141, "MPUのクロック上限");
    vram_ = check("高解像表示用バッファを確保", 1042);
    // Disabled and hidden, yet load() and store() still handle it, so the setting passes through
    // the page.
    vram_->setEnabled(false);
    vram_->setVisible(false);
    right->addWidget(vram_);
    right->addStretch();
  }
  void load() override {
    const Options& o = opt();
    set_radio(speed_, o.speed);
    frame_->setChecked(o.frame);
    set_radio(crt_, o.crt);
    autosize_->setChecked(o.autosize);
    ddraw_->setChecked(o.ddraw);
    sel15_->setChecked(o.sel15bpp);
    set_radio(minclock_, o.minclock);
    set_radio(maxclock_, o.maxclock);
    vram_->setChecked(o.vram_size);
  }
  bool store() override {
    Options& o = opt();
    // The copy must be taken before the first assignment, since o refers to the live options and
    // the comparisons below need the old values.
    Options before = o;
    o.speed = radio(speed_, o.speed);
    o.frame = frame_->isChecked();
    o.crt = radio(crt_, o.crt);
    o.autosize = autosize_->isChecked();
    o.ddraw = ddraw_->isChecked();
    o.sel15bpp = sel15_->isChecked();
    o.minclock = radio(minclock_, o.minclock);
    o.maxclock = radio(maxclock_, o.maxclock);
    o.vram_size = vram_->isChecked();
    if (o.autosize != before.autosize) video_output().resize_pending = 1;
    if (o.ddraw != before.ddraw) host_.init_directdraw();
    bool changed = o.crt != before.crt || o.speed != before.speed || o.autosize != before.autosize ||
                   o.frame != before.frame || o.minclock != before.minclock || o.maxclock != before.maxclock ||
                   o.ddraw != before.ddraw || o.vram_size != before.vram_size || o.sel15bpp != before.sel15bpp;
    if (changed) {
      // Called after the last field has been written, so that it sees the complete new set and not
      // a mixture of old and new.
      apply_settings();
      video_output().resize_pending = 1;  // the window follows a new size at the next frame
    }
    return changed;
  }

 private:
  QtHost& host_;
  QButtonGroup *speed_, *crt_, *minclock_, *maxclock_;
  QCheckBox *frame_, *autosize_, *ddraw_, *sel15_, *vram_;
};

// "サウンド": FM back-end, the sound library's options, ADPCM, MIDI and the volume.
class CMyPropertyPage2 : public SettingsPage {
 public:
  explicit CMyPropertyPage2(QWidget* parent) : SettingsPage(parent) {
    auto* column = new QVBoxLayout(this);
    layout_ = column;
    // The ids are listed one by one because they skip 1015. The values are still the positions 0
    // to 4, which makes X68Sound.dll value 4, the number the volume slider tests for.
    fm_ = radios(
        {"無し", "OPL3 BLASTER (PCAT/PC98)", "OPL2 BLASTER (PCAT/PC98)", "PC9801-26/86(YM2203/2608)", "X68Sound.dll"},
        0, "FM音源カード", {1011, 1012, 1013, 1014, 1016});
    sample_ = radios({"22050", "44100"}, 1127, "X68Sound option");
    pcm8_ = check("pcm8", 1129);
    column->addWidget(pcm8_);
    wav_ = check("ADPCMをWAVに割り当てる", 1019);
    midi_ = check("midi test", 1035);
    column->addWidget(wav_);
    column->addWidget(midi_);
    auto* midi_out = new QGroupBox(u("MIDI出力"), this);
    auto* midi_row = new QHBoxLayout(midi_out);
    midiport_ = new QComboBox(midi_out);
    midiport_->setObjectName("midiPort");
    midi_row->addWidget(midiport_, 1);
    column->addWidget(midi_out);
    auto* volume = new QGroupBox(u("音量"), this);
    auto* row = new QHBoxLayout(volume);
    slider_ = new QSlider(Qt::Horizontal, volume);
    slider_->setObjectName("slider1133");
    slider_->setRange(0, kVolumeSliderMax);
    volume_text_ = new QLabel(volume);
    volume_text_->setObjectName("text1135");
    volume_text_->setMinimumWidth(60);
    row->addWidget(slider_);
    row->addWidget(volume_text_);
    column->addWidget(volume);
    // The volume takes effect while the slider moves and does not wait for store(). It is
    // therefore already in the options when the sheet is cancelled, and store() neither writes nor
    // compares it.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
      opt().fmvol = volume_from_slider(position);
      volume_text_->setText(QString::asprintf("%d", opt().fmvol));
      // This tests the back-end in the options, not the radio button: a back-end just picked on
      // the page counts once store() has run.
      if (opt().fm == 4) x68sound_total_volume(opt().fmvol);
    });
    auto* latency = new QGroupBox(latency_title(), this);
    auto* latency_row = new QHBoxLayout(latency);
    latency_ = new QSpinBox(latency);
    latency_->setObjectName("fmlate");
    latency_->setRange(kLeastLatencyMs, kMostLatencyMs);
    latency_->setSuffix(" ms");
    latency_row->addWidget(latency_);
    latency_row->addWidget(new QLabel(latency_note(), latency), 1);
    column->addWidget(latency);
    column->addWidget(note("NT/2000ではOPL3,OPL2は使えません", this));
    column->addWidget(new QLabel(not_on_linux_note(), this));
    column->addStretch();
  }
  void load() override {
    const Options& o = opt();
    set_radio(fm_, o.fm);
    set_radio(sample_, o.fmsample);
    pcm8_->setChecked(o.fmpcm8);
    wav_->setChecked(o.wav);
    midi_->setChecked(o.midi);
    // Without the blocker, setValue() would run the slider's handler, which computes the volume
    // back from the position and writes it to the options. Merely showing the page could then turn
    // a volume of 0 into 1. As the handler stays silent, the label is set by hand from the exact
    // value.
    QSignalBlocker quiet(slider_);
    slider_->setValue(volume_slider_position(o.fmvol));
    volume_text_->setText(QString::asprintf("%d", o.fmvol));
    latency_->setValue(shown_latency_ms(o));
    load_midi_ports();
  }
  bool store() override {
    Options& o = opt();
    Options before = o;
    o.fm = radio(fm_, o.fm);
    o.fmsample = radio(sample_, o.fmsample);
    o.fmpcm8 = pcm8_->isChecked();
    o.wav = wav_->isChecked();
    o.midi = midi_->isChecked();
    // The sound output follows a new latency at its next frames.
    if (latency_->value() != shown_latency_ms(before)) o.fmlate = latency_->value();
    // Called in a statement of its own, because inside the || chain below it would be skipped as
    // soon as an earlier comparison was true, and the new port would be lost.
    bool port_changed = store_midi_port();
    bool changed = o.wav != before.wav || o.fmpcm8 != before.fmpcm8 || o.fmsample != before.fmsample ||
                   o.fm != before.fm || o.midi != before.midi || port_changed;
    // The volume and the latency are not among the compared fields, so changing just those does
    // not select the back-end again.
    if (changed) {
      midi_check_devices();
      select_fm_backend(o.fm);
    }
    return changed;
  }

  // The sequencer's output ports as they are now, after two entries: the empty MIDIPORT
  // (the first port that is not "Midi Through", and the built-in synthesiser when there is
  // none) and the built-in synthesiser whatever ports there are. A setting that names no port here (a synthesiser not
  // plugged in) is kept as an entry of its own, so that looking at the page does not lose it.
  void load_midi_ports() {
    QSignalBlocker quiet(midiport_);
    midiport_->clear();
    midiport_->addItem(u("自動 (Midi Through 以外の最初のポート、無ければ内蔵シンセサイザー)"), QString());
    midiport_->addItem(u("内蔵シンセサイザー (FluidSynth)"), qstr(HostMidi::kBuiltIn));
    std::vector<std::string> ports = HostMidi::output_ports();
    // The entry shows the full port name and carries the text to be saved as its data;
    // store_midi_port() reads the data, not the label.
    for (size_t i = 0; i < ports.size(); ++i) midiport_->addItem(qstr(ports[i]), qstr(midi_port_setting(ports, i)));
    std::string setting = opt().midiport.str();
    int shown = 0;
    if (setting == HostMidi::kBuiltIn) {
      shown = 1;
    } else if (!setting.empty()) {
      int i = HostMidi::choose_port(ports, setting);
      if (i >= 0) {
        // Two fixed entries come before the ports, so port 0 is entry 2.
        shown = i + 2;
      } else {
        // The label gets a remark added, but the data stays the bare setting, so the name itself
        // is what remains associated with this entry.
        midiport_->addItem(qstr(setting) + u(" (見つかりません)"), qstr(setting));
        shown = midiport_->count() - 1;
      }
    }
    midiport_->setCurrentIndex(shown);
    shown_port_ = shown;
  }
  // Takes over a port the user has picked and tells whether the setting changed. It first compares
  // the entry with the one load_midi_ports() selected. Comparing texts alone would not do: a
  // setting may name a port by another text than the entry's data, and a mere look at the page
  // would then rewrite it and close the output.
  bool store_midi_port() {
    int index = midiport_->currentIndex();
    if (index < 0 || index == shown_port_) return false;
    std::string value = midiport_->itemData(index).toString().toStdString();
    // A name longer than the option can hold is refused, not cut, as a cut one could match another
    // port. An entry whose text equals the present setting needs no reopening.
    if (value.size() > opt().midiport.capacity() || value == opt().midiport.str()) return false;
    opt().midiport.set(value);
    shown_port_ = index;
    // The output opens again, on the new port, with the next byte the board sends.
    midi_close();
    machine.midi.output_state = 0;
    return true;
  }

 private:
  QButtonGroup *fm_, *sample_;
  QCheckBox *pcm8_, *wav_, *midi_;
  QComboBox* midiport_;
  // The entry selected when the list was last filled or stored, the mark against which
  // store_midi_port() detects a choice by the user.
  int shown_port_ = 0;
  QSlider* slider_;
  QLabel* volume_text_;
  QSpinBox* latency_;
};

// "その他": the FPU service, background running, disks, drawing, the guard and the font.
class CMyPropertyPage3 : public SettingsPage {
 public:
  explicit CMyPropertyPage3(QWidget* parent) : SettingsPage(parent) {
    auto* column = new QVBoxLayout(this);
    layout_ = column;
    fpu_ = check("FLOAT2.Xに内蔵FPUを使う(R)", 1003);
    backg_ = check("バックグラウンド動作", 1056);
    eject_ = check("Soft Eject有効", 1062);
    fdnum_ = check("フロッピー４ドライブ(R)", 1039);
    priority_ = check("スプライト透過処理", 1027);
    gpriority_ = check("グラフィック透過処理", 1032);
    vsync_ = check("VSYNC待ちをしない", 1028);
    pal_ = check("毎フレームパレット更新", 1022);
    winfd_ = check("WinDrvにFDを割り当てない(R)", 1040);
    longname_ = check("windrvでlong file名を使う", 1041);
    // Like the hidden box on the first page, this one stays part of load() and store(), so its
    // setting is carried along.
    longname_->setEnabled(false);
    longname_->setVisible(false);
    warnvirus_ = check("ウイルスの疑いを警告する", 1145);
    for (QCheckBox* c :
         {fpu_, backg_, eject_, fdnum_, priority_, gpriority_, vsync_, pal_, winfd_, longname_, warnvirus_}) {
      column->addWidget(c);
    }
    add_memory_size(column);
    auto* fonts = new QGroupBox(u("フォント設定"), this);
    auto* row = new QHBoxLayout(fonts);
    font_ = new QPushButton(fonts);
    font_->setObjectName("button1136");
    row->addWidget(font_);
    column->addWidget(fonts);
    connect(font_, &QPushButton::clicked, this, [this] { choose_font(); });
    column->addWidget(note("(R)の設定変更にはKORUの再起動が必要です", this));
    column->addStretch();
  }
  void load() override {
    const Options& o = opt();
    fpu_->setChecked(o.fpu);
    backg_->setChecked(o.backg);
    eject_->setChecked(o.eject);
    fdnum_->setChecked(o.fdnum);
    priority_->setChecked(o.priority);
    gpriority_->setChecked(o.gpriority);
    vsync_->setChecked(o.vsync);
    pal_->setChecked(o.pal);
    winfd_->setChecked(o.winfd);
    longname_->setChecked(o.longname);
    warnvirus_->setChecked(o.warnvirus);
    memsize_->setValue(shown_memory_mb(o));
    // An empty font name means the built-in font, shown as "(CG ROM)"; otherwise the button shows
    // the path.
    font_->setText(o.font.c_str()[0] ? qstr(o.font.c_str()) : u("(CG ROM)"));
  }
  bool store() override {
    Options& o = opt();
    // Kept for two uses below: noticing that the guard went from off to on, and telling the sheet
    // whether something changed.
    Options before = o;
    o.fpu = fpu_->isChecked();
    o.backg = backg_->isChecked();
    o.eject = eject_->isChecked();
    o.fdnum = fdnum_->isChecked();
    o.priority = priority_->isChecked();
    o.gpriority = gpriority_->isChecked();
    o.vsync = vsync_->isChecked();
    o.pal = pal_->isChecked();
    o.winfd = winfd_->isChecked();
    o.longname = longname_->isChecked();
    o.warnvirus = warnvirus_->isChecked();
    if (memsize_->value() != shown_memory_mb(o)) o.memsize = memsize_->value();
    // Switched on again, the guard asks again, also after "no more warnings".
    if (before.warnvirus == 0 && o.warnvirus == 1) o.suppress_guard_warnings = 0;
    return o.vsync != before.vsync || o.priority != before.priority || o.gpriority != before.gpriority ||
           o.fpu != before.fpu || o.eject != before.eject || o.fdnum != before.fdnum || o.backg != before.backg ||
           o.winfd != before.winfd || o.memsize != before.memsize;
  }

  // Main memory (MEMSIZE), which the machine gets at its next reset.
  void add_memory_size(QVBoxLayout* column) {
    auto* row = new QHBoxLayout();
    memsize_ = new QSpinBox(this);
    memsize_->setObjectName("spinMemsize");
    memsize_->setRange(kMinMemoryMb, kMaxMemoryMb);
    memsize_->setSuffix(u(" MB"));
    row->addWidget(new QLabel(u("メインメモリ"), this));
    row->addWidget(memsize_);
    row->addWidget(new QLabel(u("(リセットで有効)"), this));
    row->addStretch();
    column->addLayout(row);
  }

  // The font file that replaces the CG ROM; cancelling the choice goes back to the plain
  // CG ROM.
  void choose_font() {
    // exec() below runs an event loop of its own, in which the button's click could arrive again.
    // The flag turns such a second call away until the first one has finished.
    if (choosing_) return;
    choosing_ = true;
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("xfo");
    dialog.setNameFilter(u("KORUフォント (*.xfo)"));
    if (opt().font.c_str()[0]) dialog.selectFile(qstr(opt().font.c_str()));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      std::string path = dialog.selectedFiles().first().toStdString();
      // Choosing the same file again leaves the ROM images alone.
      if (path != opt().font.c_str()) {
        opt().font.set(path);
        reload_rom_images();  // the plain CG ROM, and the font over it when it fits
      }
    } else if (opt().font.c_str()[0]) {
      opt().font.set("");
      reload_rom_images();
    }
    load();
    choosing_ = false;
  }

 private:
  QCheckBox *fpu_, *backg_, *eject_, *fdnum_, *priority_, *gpriority_, *vsync_, *pal_, *winfd_, *longname_, *warnvirus_;
  QSpinBox* memsize_;
  QPushButton* font_;
  bool choosing_ = false;
};

// "STICK": what drives the two joystick ports, and the pad type.
class CMyPropertyPage4 : public SettingsPage {
 public:
  explicit CMyPropertyPage4(QWidget* parent) : SettingsPage(parent) {
    auto* column = new QVBoxLayout(this);
    auto* ports = new QHBoxLayout;
    column->addLayout(ports);
    // The two port groups go side by side into this row; layout_ then returns to the column, so
    // that the pad types come below them.
    layout_ = ports;
    joy0_ = radios({"使用しない", "ｷｰﾎﾞｰﾄﾞｶｰｿﾙ +ZX", "2-4ボタンPAD1", "2-10ボタン拡張PAD1", "PC98 stick 1"}, 0, "JOY1",
                   {1017, 1018, 1020, 1022, 1023});
    joy1_ = radios({"使用しない", "ｷｰﾎﾞｰﾄﾞｶｰｿﾙ +ZX", "2-4ボタンPAD2", "2-10ボタン拡張PAD2", "PC98 stick 2"}, 0, "JOY2",
                   {1021, 1029, 1030, 1031, 1032});
    layout_ = column;
    joyout_ = radios({"標準 ２ボタン", "標準 ３ボタン C=A+B", "標準 ４ボタン C=L+R X=U+D", "拡張 ４ボタン AB/CX バンク",
                      "拡張 8ボタン　ABCXYZSM", "CUSTOM"},
                     0, nullptr, {1064, 1065, 1068, 1069, 1070, 1071});
    column->addStretch();
  }
  void load() override {
    set_radio(joy0_, opt().joy0);
    set_radio(joy1_, opt().joy1);
    set_radio(joyout_, opt().joyout);
  }
  bool store() override {
    Options& o = opt();
    Options before = o;
    o.joy0 = radio(joy0_, o.joy0);
    o.joy1 = radio(joy1_, o.joy1);
    o.joyout = radio(joyout_, o.joyout);
    // This may change the values just written, so it has to come before the comparison. If a pad
    // choice falls back to what was set before, the page reports no change and the stick check is
    // not run.
    coerce_joystick_options();  // without host joysticks the pads fall back
    bool changed = o.joy0 != before.joy0 || o.joy1 != before.joy1 || o.joyout != before.joyout;
    if (changed) check_pc98_stick();
    return changed;
  }

 private:
  QButtonGroup *joy0_, *joy1_, *joyout_;
};

// "DEBUG": the display-debugging switches, the performance meters, the layer text and the
// key-code display.
class CMyPropertyPage5 : public SettingsPage {
 public:
  CMyPropertyPage5(QtHost& host, QWidget* parent) : SettingsPage(parent), host_(host) {
    auto* column = new QVBoxLayout(this);
    layout_ = column;
    const char* names[8] = {"text off",    "graph 0 off", "graph 1 off", "graph 2 off",
                            "graph 3 off", "sprite off",  "spr bg0 off", "spr bg1 off"};
    // The position in these two arrays is also the index into display_off, so the order is fixed
    // by the options, while the ids follow no sequence.
    const int ids[8] = {1023, 1024, 1029, 1030, 1033, 1025, 1026, 1031};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
      switches_[i] = check(names[i], ids[i]);
      // Fills the grid column by column, four rows each: switch 5, "sprite off", goes to row 1 of
      // column 1.
      grid->addWidget(switches_[i], i % 4, i / 4);
    }
    column->addLayout(grid);
    auto* performance = new QGroupBox("Performance", this);
    auto* row = new QHBoxLayout(performance);
    perform_ = check("Pentium TSC", 1041);
    row->addWidget(perform_);
    column->addWidget(performance);
    layers_ = new QLabel(this);
    layers_->setObjectName("static1053");
    column->addWidget(layers_);
    auto* keys = new QGroupBox(u("キーコード表示"), this);
    auto* key_row = new QHBoxLayout(keys);
    key_text_ = new QLabel(u("スキャンコードの表示"), keys);
    key_text_->setObjectName("text1065");
    start_ = new QPushButton(u("開始"), keys);
    stop_ = new QPushButton(u("終了"), keys);
    key_row->addWidget(key_text_, 1);
    key_row->addWidget(start_);
    key_row->addWidget(stop_);
    column->addWidget(keys);
    connect(start_, &QPushButton::clicked, this, [this] { watch_keys(true); });
    connect(stop_, &QPushButton::clicked, this, [this] { watch_keys(false); });
    column->addWidget(note("デバッグ用の設定は通常は使いません。", this));
    column->addStretch();
  }
  // A page destroyed while the key display is on takes its filter off the application first; when
  // the display is off, the call returns at once.
  ~CMyPropertyPage5() override { watch_keys(false); }
  void load() override {
    for (int i = 0; i < 8; ++i) switches_[i]->setChecked(opt().display_off[i]);
    perform_->setChecked(opt().perform);
    // A snapshot: the layer text is read when the page is loaded and does not follow the machine
    // while the page stays open.
    layers_->setText(QString::fromLatin1(machine.video.layer_text));
  }
  bool store() override {
    Options& o = opt();
    bool changed = false;
    for (int i = 0; i < 8; ++i) {
      int32_t v = switches_[i]->isChecked();
      changed |= v != o.display_off[i];
      o.display_off[i] = v;
    }
    int32_t perform = perform_->isChecked();
    // Without a performance counter the meters cannot be switched on. The value is forced to 0
    // before the comparison, so ticking the box there does not count as a change when the option
    // was 0. has_host() comes first, so that host() is asked only when there is one.
    if (has_host() && host().performance_frequency() == 0) perform = 0;
    changed |= perform != o.perform;
    o.perform = perform;
    return changed;
  }

  // While on, every key and character the program receives is shown as its virtual key
  // and character code.
  void watch_keys(bool on) {
    // Pressing the same button twice has no effect, which also lets the destructor call this
    // without knowing the state.
    if (on == watching_) return;
    watching_ = on;
    if (on) {
      // Installed on the application and not on a widget, so keys show up whichever control has
      // the focus.
      QCoreApplication::instance()->installEventFilter(this);
    } else if (QCoreApplication::instance()) {
      // The application object may already be gone when the destructor gets here at the end of the
      // program, hence the test for null.
      QCoreApplication::instance()->removeEventFilter(this);
    }
  }
  // Only looks at key events and passes them on, so the controls keep working while the display
  // runs. One key press can come through here more than once on its way through the objects; that
  // just writes the same text again.
  bool eventFilter(QObject* target, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      uint32_t vk =
          virtual_key(k->key(), k->nativeScanCode(), (k->modifiers() & Qt::KeypadModifier) != 0, host_.key_layout());
      // A key without a virtual key code leaves the previous one on show.
      if (vk != 0) last_key_ = vk;
      // The character is taken from presses, not releases, and is the first UTF-16 unit of the
      // text: pressing "a" shows code 0061. Keys that yield no text, such as Shift, keep the last
      // character.
      if (e->type() == QEvent::KeyPress && !k->text().isEmpty()) last_char_ = k->text().at(0).unicode();
      key_text_->setText(QString::asprintf("scan = (%04X) code = (%04X)", last_key_, last_char_));
    }
    return QWidget::eventFilter(target, e);
  }

 private:
  QtHost& host_;
  QCheckBox* switches_[8];
  QCheckBox* perform_;
  QLabel* layers_;
  QLabel* key_text_;
  QPushButton *start_, *stop_;
  bool watching_ = false;
  uint32_t last_key_ = 0;
  uint32_t last_char_ = 0;
};

// "マウス/キーボード": the keyboard emulation, the menu keys and the mouse mode.
class CMyPropertyPage6 : public SettingsPage {
 public:
  explicit CMyPropertyPage6(QtHost& host, QWidget* parent) : SettingsPage(parent), host_(host) {
    auto* column = new QVBoxLayout(this);
    layout_ = column;
    key_ = check("キー割り込みem. (R)(JIS key配列)", 1059);
    ime_ = check("IME,F10,ALTを無効化する", 1060);
    column->addWidget(key_);
    column->addWidget(ime_);
    mouse_ = radios({"マウスem iocs (R)", "マウスem SCC割り込み(R)", "マウスem SCC 2"}, 1115, nullptr);
    // The third mode has a button, so that a setting of 2 is shown and read back as 2, but the
    // user cannot see or choose it.
    mouse_->button(2)->setEnabled(false);
    mouse_->button(2)->setVisible(false);
    column->addWidget(note("(R)のオプションはKORUの再起動が必要です。", this));
    column->addStretch();
  }
  void load() override {
    key_->setChecked(opt().key);
    ime_->setChecked(opt().ime);
    set_radio(mouse_, opt().mouse);
  }
  bool store() override {
    Options& o = opt();
    Options before = o;
    KeyboardType k = host().keyboard_type();
    // Large enough for the worst case: 33 characters of fixed text and three numbers of at most 11
    // characters, plus the terminator. The line is logged at each store, changed or not.
    char text[96];
    std::snprintf(text, sizeof text, "keyboard type: %d , subtype %d, Fkey %d", k.type, k.subtype, k.function_keys);
    append_log(text);
    o.key = key_->isChecked();
    o.ime = ime_->isChecked();
    int32_t mouse = radio(mouse_, o.mouse);
    // Only modes 0 and 1 are taken from the page; a higher value leaves the option as it was.
    o.mouse = mouse <= 1 ? mouse : o.mouse;
    bool changed = o.key != before.key || o.ime != before.ime || o.mouse != before.mouse;
    if (changed) {
      apply_settings();  // the keyboard's trap services follow KEY
      // The option disables the input method, so the attribute is its opposite: option 0 leaves
      // the input method on.
      host_.window()->view()->setAttribute(Qt::WA_InputMethodEnabled, o.ime == 0);
    }
    return changed;
  }

 private:
  QtHost& host_;
  QCheckBox *key_, *ime_;
  QButtonGroup* mouse_;
};

// "ホストフォルダ": the host folders that KORUDRV.SYS offers Human68k as drives, one unit
// each in list order (HOSTDIR0: .. HOSTDIR25:). The driver counts its units when Human68k
// starts, so a change reaches the emulated system at its next start.
class HostFolderPage : public SettingsPage {
 public:
  explicit HostFolderPage(QWidget* parent) : SettingsPage(parent) {
    auto* column = new QVBoxLayout(this);
    layout_ = column;
    column->addWidget(
        note("KORUDRV.SYS で Human68k のドライブになるホストのフォルダ (上から順に)。"
             "変更は Human68k の次の起動から有効です。",
             this));
    list_ = new QListWidget(this);
    list_->setObjectName("hostFolders");
    column->addWidget(list_);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(u("追加..."), this);
    auto* remove = new QPushButton(u("削除"), this);
    add->setObjectName("addHostFolder");
    remove->setObjectName("removeHostFolder");
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    column->addLayout(row);
    connect(add, &QPushButton::clicked, this, [this] {
      QString dir = QFileDialog::getExistingDirectory(this, u("ホストフォルダ"));
      if (!dir.isEmpty()) add_folder(dir);
    });
    // Deleting an item also takes it out of the list widget. With no current item the pointer is
    // null, and deleting that does nothing.
    connect(remove, &QPushButton::clicked, this, [this] { delete list_->currentItem(); });
  }
  // A folder whose path does not fit the setting is not taken: a cut path names another.
  bool add_folder(const QString& dir) {
    // The length is counted in UTF-8 bytes, as the setting stores it, and not in characters: a
    // kana or kanji in a path takes three bytes. The count check keeps the list within the number
    // of units, which store() relies on when it copies the list into the slots.
    if (list_->count() >= kHostDriveUnits || dir.toUtf8().size() > static_cast<int>(opt().hostdir[0].capacity()))
      return false;
    list_->addItem(dir);
    return true;
  }
  void load() override {
    // Empty slots are skipped, so the rows close up: slots "/a", "", "/b" show as two rows.
    list_->clear();
    for (const auto& dir : opt().hostdir)
      if (!dir.empty()) list_->addItem(QString::fromUtf8(dir.c_str()));
  }
  bool store() override {
    std::vector<std::string> wanted, before;
    for (int i = 0; i < list_->count(); ++i) wanted.push_back(list_->item(i)->text().toStdString());
    for (const auto& dir : opt().hostdir)
      if (!dir.empty()) before.push_back(dir.str());
    // Both lists leave out empty slots, so a gap in the settings alone is not a change and stays
    // as it is.
    if (wanted == before) return false;
    // Writes all the slots, not just the used ones, so that folders removed from the list do not
    // linger at the end. The rows are stored without gaps, which moves later folders to lower
    // units: after "/a" is removed from "/a", "/b", the second one becomes unit 0.
    for (std::size_t i = 0; i < kHostDriveUnits; ++i) opt().hostdir[i].set(i < wanted.size() ? wanted[i] : "");
    std::vector<std::string> report;
    configure_host_drive(&report);
    for (const std::string& line : report) report_file_problem("koru: " + line);
    return true;
  }

 private:
  QListWidget* list_;
};

}  // namespace

// Describes in one line what is pushed or pressed, using the numbers that the assignment lists
// offer: axes and hats count from 0, buttons from 1. The parts that are at rest are left out, and
// if nothing remains a text says so.
QString controller_text(const ControllerState& s) {
  QStringList parts;
  for (int a = 0; a < s.axis_count; ++a) {
    // Held as an int, so that negating -32768 below does not overflow. A reading of 16384 is shown
    // as 50 percent.
    int v = s.axis[a];
    if (v > -8192 && v < 8192) continue;  // less than a quarter of the way: at rest
    parts << u("軸%1 %2 %3%").arg(a).arg(v < 0 ? u("−") : u("+")).arg(std::min((v < 0 ? -v : v) * 100 / 32767, 100));
  }
  for (int h = 0; h < s.hat_count; ++h) {
    if (s.hat[h] == 0) continue;
    QString where;
    const char* names[4] = {"上", "右", "下", "左"};
    // The bits stand for up, right, down and left, from the lowest. A diagonal sets two of them:
    // value 3 is shown as 上右.
    for (int bit = 0; bit < 4; ++bit)
      if (s.hat[h] & (1 << bit)) where += u(names[bit]);
    parts << u("ハット%1 %2").arg(h).arg(where);
  }
  for (int b = 0; b < kMapButtons; ++b)
    if (s.buttons >> b & 1) parts << u("ボタン%1").arg(b + 1);
  return parts.isEmpty() ? u("(操作なし)") : parts.join(u("  "));
}

namespace {

// "ゲームパッド": for each joystick port, which axis of its game controller drives each
// direction and how far it must be pushed, the hat, and the buttons behind triggers A and
// B (JOYMAP0:, JOYMAP1:). The pad's buttons C-L keep what the file says. Below each port,
// what its controller does right now, to find the numbers by.
class GamepadPage : public SettingsPage {
 public:
  GamepadPage(QtHost& host, QWidget* parent) : SettingsPage(parent), host_(host) {
    auto* column = new QVBoxLayout(this);
    layout_ = column;
    column->addWidget(
        note("STICK で 2-4ボタンPAD / 2-10ボタン拡張PAD を選んだポートの、"
             "ゲームコントローラの軸・ハット・ボタンの割り当て。"
             "しきい値は、軸を中央から端までのどこまで倒すと方向が入るかです。",
             this));
    auto* ports = new QHBoxLayout;
    column->addLayout(ports);
    for (int j = 0; j < 2; ++j) {
      Controls& c = controls_[j];
      auto* box = new QGroupBox(QString("JOY%1").arg(j + 1), this);
      auto* form = new QFormLayout(box);
      const char* directions[4] = {"上", "下", "左", "右"};
      const char* names[4] = {"up", "down", "left", "right"};
      for (int d = 0; d < 4; ++d) {
        c.direction[d] = combo(box, j, names[d]);
        // Each entry's data packs axis and direction into one number: twice the axis, plus 1 for
        // the positive side, and -1 for none. Axis 3 positive is 7; store() takes it apart again
        // as 7 / 2 = 3 with remainder 1. show() builds the same number, so the three places must
        // agree.
        c.direction[d]->addItem(u("なし"), -1);
        for (int a = 0; a < kMapAxes; ++a) {
          c.direction[d]->addItem(u("軸%1 −").arg(a), 2 * a);
          c.direction[d]->addItem(u("軸%1 +").arg(a), 2 * a + 1);
        }
        form->addRow(u(directions[d]), c.direction[d]);
      }
      c.threshold = new QSpinBox(box);
      c.threshold->setObjectName(QString("joymap%1threshold").arg(j));
      c.threshold->setRange(1, 99);
      c.threshold->setSuffix(" %");
      form->addRow(u("しきい値"), c.threshold);
      c.hat = combo(box, j, "hat");
      c.hat->addItem(u("なし"), -1);
      for (int h = 0; h < kMapHats; ++h) c.hat->addItem(u("ハット%1").arg(h), h);
      form->addRow(u("ハット"), c.hat);
      const char* triggers[2] = {"トリガA", "トリガB"};
      for (int b = 0; b < 2; ++b) {
        c.button[b] = combo(box, j, b == 0 ? "A" : "B");
        // Buttons count from 1 here, which leaves 0 free to mean none; axes and hats count from 0
        // and need -1 for it.
        c.button[b]->addItem(u("なし"), 0);
        for (int n = 1; n <= kMapButtons; ++n) c.button[b]->addItem(u("ボタン%1").arg(n), n);
        form->addRow(u(triggers[b]), c.button[b]);
      }
      auto* defaults = new QPushButton(u("標準に戻す"), box);
      defaults->setObjectName(QString("joymap%1default").arg(j));
      form->addRow(defaults);
      c.live = new QLabel(box);
      c.live->setObjectName(QString("joymap%1live").arg(j));
      c.live->setWordWrap(true);
      form->addRow(u("いま"), c.live);
      // Resets this port's working copy and its controls. The options stay as they are until
      // store(). The copy is replaced whole, so the buttons without a control on this page return
      // to their defaults too. The port number is captured by value, as the loop variable is gone
      // when the click comes.
      connect(defaults, &QPushButton::clicked, this, [this, j] {
        map_[j] = kDefaultJoystickMap;
        show(j);
      });
      ports->addWidget(box);
    }
    column->addStretch();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      // The timer runs for as long as the page exists, ten times a second, but the controllers are
      // read only while this tab is in view.
      if (isVisible()) show_live();
    });
    timer->start(100);
  }
  // What each port's controller does now.
  void show_live() {
    // May be null, in which case both ports are shown as having no controller.
    SdlJoysticks* sdl = host_.sdl_joysticks();
    for (uint32_t j = 0; j < 2; ++j) {
      ControllerState s;
      bool there = sdl && sdl->state(j, s);
      controls_[j].live->setText(there ? controller_text(s) : u("(コントローラなし)"));
    }
  }
  void load() override {
    for (int j = 0; j < 2; ++j) {
      // The whole map is copied, including the fields that have no control here, so that store()
      // can write them back unchanged.
      map_[j] = opt().joymap[j];
      show(j);
    }
    show_live();
  }
  bool store() override {
    bool changed = false;
    for (int j = 0; j < 2; ++j) {
      const Controls& c = controls_[j];
      JoystickMap& m = map_[j];
      for (int d = 0; d < 4; ++d) {
        int v = c.direction[d]->currentData().toInt();
        // A negative number means no axis. Otherwise the half is the axis and the remainder its
        // side, so 6 becomes axis 3 negative and 7 axis 3 positive.
        m.direction[d] =
            v < 0 ? AxisSource{-1, 0} : AxisSource{static_cast<int8_t>(v / 2), static_cast<int8_t>(v % 2 ? 1 : -1)};
      }
      m.threshold = static_cast<int8_t>(c.threshold->value());
      m.hat = static_cast<int8_t>(c.hat->currentData().toInt());
      for (int b = 0; b < 2; ++b) m.button[b] = static_cast<int8_t>(c.button[b]->currentData().toInt());
      // Compares the complete maps, so a reset that altered just the buttons without a control is
      // noticed as well.
      changed |= !(m == opt().joymap[j]);
      opt().joymap[j] = m;
    }
    if (changed) joystick_apply_settings();  // the controllers' readings follow at once
    return changed;
  }

 private:
  struct Controls {
    QComboBox* direction[4];
    QSpinBox* threshold;
    QComboBox* hat;
    QComboBox* button[2];
    QLabel* live;
  };

  static QComboBox* combo(QWidget* parent, int port, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString("joymap%1%2").arg(port).arg(name));
    return c;
  }
  // Selects by the entry's data and not by its position. A value that the list does not offer
  // falls back to entry 0, which is "none" in the lists used here.
  static void select(QComboBox* c, int data) {
    int i = c->findData(data);
    c->setCurrentIndex(i >= 0 ? i : 0);
  }
  // Puts a port's working map into its controls. It takes a port number and hides QWidget::show()
  // within this class, so the widget's own function needs its qualified name here.
  void show(int j) {
    const JoystickMap& m = map_[j];
    Controls& c = controls_[j];
    for (int d = 0; d < 4; ++d) {
      const AxisSource& a = m.direction[d];
      select(c.direction[d], a.axis < 0 ? -1 : 2 * a.axis + (a.sign > 0 ? 1 : 0));
    }
    c.threshold->setValue(m.threshold);
    select(c.hat, m.hat);
    for (int b = 0; b < 2; ++b) select(c.button[b], m.button[b]);
  }

  QtHost& host_;
  Controls controls_[2];
  // The working copies, filled by load() and by the defaults button. store() updates them from the
  // controls before writing them to the options.
  JoystickMap map_[2];
};

}  // namespace

// Builds the sheet and sets the course of the data: a page's load() fills its controls from the
// options, and its store() writes them back when the user leaves the tab or presses OK. Cancelling
// therefore drops what is still unsaved on the page in view, while pages left earlier have been
// taken over already.
CMyPropertySheet::CMyPropertySheet(QtHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setWindowTitle(u("KORU設定"));
  auto* column = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  // The order here decides the tab order and must match the titles below; the keyboard page comes
  // before the debug page. The remembered tab is an index into this list as well.
  pages_ = {new CMyPropertyPage1(host, tabs_), new CMyPropertyPage2(tabs_),       new CMyPropertyPage3(tabs_),
            new CMyPropertyPage4(tabs_),       new CMyPropertyPage6(host, tabs_), new CMyPropertyPage5(host, tabs_),
            new HostFolderPage(tabs_),         new GamepadPage(host, tabs_)};
  const char* titles[8] = {"画面/速度",         "サウンド", "その他",         "STICK",
                           "マウス/キーボード", "DEBUG",    "ホストフォルダ", "ゲームパッド"};
  for (int i = 0; i < 8; ++i) {
    pages_[i]->load();
    tabs_->addTab(pages_[i], u(titles[i]));
  }
  column->addWidget(tabs_);
  // Every page's tab in view.
  tabs_->setMinimumWidth(std::max(640, tabs_->tabBar()->sizeHint().width() + 24));
  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton("OK", this);
  cancel_ = new QPushButton(u("キャンセル"), this);
  auto* help = new QPushButton(u("ヘルプ"), this);
  // Makes Enter press OK.
  ok_->setDefault(true);
  // The windows' language, the front end's own choice (not in the machine's settings).
  buttons->addWidget(new QLabel(language_title(), this));
  language_ = new QComboBox(this);
  language_->setObjectName("language");
  language_->addItem(automatic_item(), QString());
  language_->addItem(QString::fromUtf8("日本語"), QString("ja"));
  language_->addItem("English", QString("en"));
  // findData() gives -1 for a language that is not in the list; the automatic entry is then shown.
  language_->setCurrentIndex(std::max(0, language_->findData(chosen_language())));
  buttons->addWidget(language_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(help);
  column->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &CMyPropertySheet::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] {
    // The manual's part on the settings sheet.
    QString page = manual_page();
    if (!page.isEmpty()) {
      QUrl url = QUrl::fromLocalFile(page);
      url.setFragment("settings");
      QDesktopServices::openUrl(url);
    }
  });

  current_ = g_remembered_page >= 0 && g_remembered_page < static_cast<int>(pages_.size()) ? g_remembered_page : 0;
  // Done before the handler is connected, so that opening the sheet on the remembered tab does not
  // store and reload a page.
  tabs_->setCurrentIndex(current_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // Leaving a page hands its controls back; the page shown takes the options afresh.
    if (pages_[current_]->store()) turn_cancel_into_close();
    // Moved on only now, because the signal carries just the new index and the store() above
    // needed the page being left. The load() that follows picks up what other pages' stores have
    // changed in the options meanwhile.
    current_ = index;
    pages_[current_]->load();
    g_remembered_page = index;
  });
}

int CMyPropertySheet::remembered_page() { return g_remembered_page; }

// Once a page has stored a change, cancelling can no longer take it back, so the button says
// "close" from then on. Nothing here turns it back while the sheet is open.
void CMyPropertySheet::turn_cancel_into_close() {
  closes_ = true;
  cancel_->setText(u("閉じる"));
}

// Just the page in view needs storing, as the others were stored when the user left them. The
// language is applied here alone, so leaving the sheet by the other button drops a new choice; the
// automatic entry passes an empty string.
void CMyPropertySheet::accept() {
  if (pages_[current_]->store()) turn_cancel_into_close();
  choose_language(language_->currentData().toString());
  QDialog::accept();
}

}  // namespace koru
