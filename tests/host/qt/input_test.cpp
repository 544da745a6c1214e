// The desktop window's keys, characters and mouse as the emulated devices receive them.

#include <QKeyEvent>
#include <QMouseEvent>

#include "io/io_key.h"
#include "qt_fixture.h"

namespace koru::test {
namespace {

// The part of a queued message that the key tests compare. The defaulted operator== is what lets
// whole vectors of these be compared, order included.
struct Posted {
  HostMessage::Kind kind;
  uint32_t code;
  bool operator==(const Posted&) const = default;
};

class InputTest : public DesktopTest {
 protected:
  // Reads the host's queue without emptying it, so a later call also returns what earlier events
  // left there.
  std::vector<Posted> posted() const {
    std::vector<Posted> out;
    for (const HostMessage& m : host->messages()) out.push_back({m.kind, m.code});
    return out;
  }
  // Sends the event straight to the view, which handles it before this returns. The native virtual
  // key and native modifiers are 0, so the translation has only the Qt key, the scan code and the
  // text to work from.
  void key(QEvent::Type type, int qt_key, const QString& text, quint32 scan = 0) {
    QKeyEvent e(type, qt_key, Qt::NoModifier, scan, 0, 0, text);
    QCoreApplication::sendEvent(window().view(), &e);
  }
};

TEST_F(InputTest, KeysBecomeVirtualKeysAndCharactersComeFromTheText) {
  host->set_key_layout(KeyLayout::kJis);
  key(QEvent::KeyPress, Qt::Key_A, "a", 38);
  key(QEvent::KeyRelease, Qt::Key_A, "a", 38);
  // The key code and the character have separate sources: under the JIS layout this key gives
  // 0xC0, while the character '@' is taken from the text.
  key(QEvent::KeyPress, Qt::Key_At, "@", 34);  // the key right of P on a JIS keyboard
  key(QEvent::KeyPress, Qt::Key_Return, "\r", 36);
  using K = HostMessage;
  // A release adds a key-up and no character, although its event carries the text "a" too.
  EXPECT_EQ(posted(), (std::vector<Posted>{{K::kKeyDown, 'A'},
                                           {K::kChar, 'a'},
                                           {K::kKeyUp, 'A'},
                                           {K::kKeyDown, 0xC0},
                                           {K::kChar, '@'},
                                           {K::kKeyDown, 0x0D},
                                           {K::kChar, 0x0D}}));
}

TEST_F(InputTest, MenuKeysGiveF10OnlyWithTheImeOption) {
  key(QEvent::KeyPress, Qt::Key_Alt, "");
  key(QEvent::KeyPress, Qt::Key_F10, "");
  EXPECT_TRUE(posted().empty());
  machine.options.ime = 1;
  // One press of Alt now queues both the down and the up of 0x79, the virtual key of F10, with no
  // release event sent. The two earlier presses left nothing in the queue, so these are its only
  // entries.
  key(QEvent::KeyPress, Qt::Key_Alt, "");
  EXPECT_EQ(posted(), (std::vector<Posted>{{HostMessage::kKeyDown, 0x79}, {HostMessage::kKeyUp, 0x79}}));
}

TEST_F(InputTest, KeysReachTheHardwareKeyboardWhenTheLoopPumps) {
  static uint8_t ram[0x2000];
  machine.ram = ram;
  machine.options.key = 1;
  reset_keyboard();
  // Maps the virtual key 'A' to the code 0x1E, the value that must turn up in the keyboard's ring
  // after the pump.
  machine.key_map.key_table['A'] = 0x1E;
  key(QEvent::KeyPress, Qt::Key_A, "a", 38);
  EXPECT_EQ(machine.keyboard.count, 0u);  // only queued so far
  host->pump_events();
  EXPECT_EQ(machine.keyboard.count, 1u);
  EXPECT_EQ(machine.keyboard.ring[0], 0x1E);
  // The machine is shared by the tests, so this test's buffer is taken out of it again.
  machine.ram = nullptr;
}

TEST_F(InputTest, EmulatedMouseShowsItsOwnCursor) {
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  machine.options.mouse = 1;
  QCoreApplication::sendEvent(window().view(), &move);
  EXPECT_EQ(window().view()->cursor().shape(), Qt::BitmapCursor);
  // The cursor follows the option at the next mouse move; changing the option needs no other call.
  machine.options.mouse = 0;
  QCoreApplication::sendEvent(window().view(), &move);
  EXPECT_EQ(window().view()->cursor().shape(), Qt::ArrowCursor);
  // Both moves are queued, with the emulated mouse on or off.
  EXPECT_EQ(posted().size(), 2u);
  EXPECT_EQ(host->messages()[0].kind, HostMessage::kMouseMove);
  EXPECT_EQ(host->messages()[0].x, 5);
}

}  // namespace
}  // namespace koru::test
