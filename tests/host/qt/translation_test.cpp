// The windows in English and in Japanese: under the English translation no text of the
// machine's menus, pages, panels and dialogs is left in Japanese; under the Japanese one
// the machine's texts are the Japanese ones and the front end's own are translated.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include "guard/virus_warn.h"
#include "host/qt/guard_dialog.h"
#include "host/qt/info_windows.h"
#include "host/qt/settings_sheet.h"
#include "host/qt/status_panel.h"
#include "host/qt/ui_texts.h"
#include "qt_fixture.h"

namespace koru::test {
namespace {

// Japanese script: kana, kanji, the full- and half-width forms.
bool japanese(const QString& text) {
  for (QChar c : text) {
    char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
  }
  return false;
}

// Every text a user reads in the widget and below it: the Japanese ones.
std::vector<std::string> japanese_texts(QWidget* top) {
  std::vector<std::string> found;
  auto check = [&](const QString& t) {
    if (japanese(t)) found.push_back(t.toStdString());
  };
  check(top->windowTitle());
  for (auto* w : top->findChildren<QLabel*>()) check(w->text());
  for (auto* w : top->findChildren<QAbstractButton*>()) check(w->text());
  for (auto* w : top->findChildren<QGroupBox*>()) check(w->title());
  for (auto* w : top->findChildren<QTabWidget*>()) {
    for (int i = 0; i < w->count(); ++i) check(w->tabText(i));
  }
  for (auto* w : top->findChildren<QAction*>()) check(w->text());
  return found;
}

class EnglishTest : public DesktopTest {
 protected:
  void SetUp() override {
    install_translation("en");
    DesktopTest::SetUp();
  }
  void TearDown() override {
    DesktopTest::TearDown();
    remove_translation();
  }
};

TEST_F(EnglishTest, NoSpecifiedTextIsLeftInJapanese) {
  EXPECT_EQ(japanese_texts(&window()), std::vector<std::string>{});
  EXPECT_EQ(japanese_texts(host->panel()), std::vector<std::string>{});
  EXPECT_EQ(japanese_texts(host->info_window()), std::vector<std::string>{});
  {
    CMyPropertySheet sheet(*host, &window());
    std::vector<std::string> found = japanese_texts(&sheet);
    // The language box names Japanese in Japanese, as language lists do.
    std::erase(found, std::string("日本語"));
    EXPECT_EQ(found, std::vector<std::string>{});
    EXPECT_EQ(sheet.windowTitle().toStdString(), "KORU settings");
  }
  GuardDialog guard("フロッピーディスクのIPL領域の書き換えを検出しました", nullptr);
  EXPECT_EQ(japanese_texts(&guard), std::vector<std::string>{});

  // The machine's messages, as the message box shows them.
  for (const char* m :
       {"iplrom.dat または boot.rom が見つかりません\nドキュメントを参照してください\n",
        "cgrom.dat または cg.rom が見つかりません\n", "メモリの確保が出来ません！\n", "KORU initialize 1",
        "DirectDrawが使用出来ません。", "タイマーが使用出来ません。\nタイマーを解放してKORUを再起動してください。",
        "拡張子変更のお知らせ", "double buss haltが発生しました。\nMC68000をリセットします",
        "PC9801系カードが検出出来ません。", "SRAM内の起動設定の書き換えを検出しました"}) {
    EXPECT_FALSE(japanese(ui(m))) << m << " -> " << ui(m).toStdString();
  }
  // Without the translation the same sheet is Japanese: the walk sees its texts.
  remove_translation();
  CMyPropertySheet japanese_sheet(*host, &window());
  EXPECT_GT(japanese_texts(&japanese_sheet).size(), 50u);
}

TEST(JapaneseTest, TheMachinesTextsStayAsWrittenAndTheFrontEndsAreTranslated) {
  install_translation("ja");
  EXPECT_EQ(ui("描画間隔").toStdString(), "描画間隔");
  EXPECT_EQ(ui("KORU設定").toStdString(), "KORU設定");
  EXPECT_TRUE(japanese(debugger_banner()));
  EXPECT_TRUE(japanese(insert_item()));
  EXPECT_TRUE(japanese(latency_title()));
  remove_translation();
  EXPECT_FALSE(japanese(insert_item()));
}

}  // namespace
}  // namespace koru::test
