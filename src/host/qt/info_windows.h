#pragma once
// The information window (five live lines, refreshed with the title) and the information
// dialog (the start-up log and the settings summary).

#include <QLabel>
#include <QString>
#include <QWidget>

namespace koru {

class InfoWindow : public QWidget {
 public:
  InfoWindow();
  void set_line(int line, const QString& text);
  QString line(int line) const;

 private:
  QLabel* lines_[5];
};

// Runs the "KORU環境" dialog modally.
void show_information(QWidget* parent);

}  // namespace koru
