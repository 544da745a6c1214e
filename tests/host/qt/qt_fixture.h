#pragma once
// A fresh machine with the default options and the desktop host with its windows open.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "app/load_cfg.h"
#include "host/qt/koru_window.h"
#include "host/qt/qt_host.h"
#include "machine/machine_state.h"

namespace koru::test {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    construct_machine();
    set_default_options(machine.options, false);
    apply_settings();
    // The pixel format counts as measured for this screen: no trials at every test.
    if (QScreen* screen = QGuiApplication::primaryScreen()) machine.options.bppreg = screen->depth();
    host = std::make_unique<QtHost>();
    set_host(host.get());
    host->open_windows();
    QCoreApplication::processEvents();
    host->discard_messages();  // the focus moving between the new windows
  }
  void TearDown() override {
    host->window()->allow_close();
    host->window()->close();
    set_host(nullptr);
    host.reset();
  }
  CKoruDlg& window() { return *host->window(); }

  std::unique_ptr<QtHost> host;
};

}  // namespace koru::test
