// The About window's labels and button, placed in twips.
#include "window/form2.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "varnel/version.h"
#include "window/twips.h"
#include "window/window_look.h"

namespace varnel {
namespace {

// In twips: 3360 by 1545 becomes 224 by 103 pixels, and a row of 255 becomes 17.
constexpr int kClientWidth = 3360;
constexpr int kClientHeight = 1545;
constexpr int kRowHeight = 255;

constexpr const char* kAuthor = "Varnel developers";
constexpr const char* kCopyrightHolder = "Varnel developers";

QLabel* PlaceLabel(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void PlaceCaption(QWidget* parent, const char* name, QRect geometry, const char* text) {
  PlaceLabel(parent, name, geometry, QString::fromLatin1(text))->setFont(BoldCaptionFont());
}

}  // namespace

Form2::Form2() {
  setObjectName("Form2");
  setAttribute(Qt::WA_DeleteOnClose);
  setFont(WindowFont());
  setWindowIcon(ProgramIcon());
  setWindowTitle("About Varnel");
  MakeFixedWindow(*this, Twips(kClientWidth), Twips(kClientHeight));

  PlaceCaption(this, "Label1", TwipsRect(120, 120, 1095, kRowHeight), "Programmer");
  PlaceLabel(this, "Label2", TwipsRect(1320, 120, 1695, kRowHeight), kAuthor);
  PlaceCaption(this, "Label3", TwipsRect(120, 480, 975, kRowHeight), "Version");
  PlaceLabel(this, "Label6", TwipsRect(1320, 480, 1695, kRowHeight),
             VersionLabelText(kVersionMajor, kVersionMinor, kVersionRevision));
  PlaceCaption(this, "Label4", TwipsRect(120, 840, 855, kRowHeight), "Copyright");
  PlaceLabel(this, "Label5", TwipsRect(1320, 840, 2055, kRowHeight), kCopyrightHolder);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("Command1");
  ok->setGeometry(TwipsRect(2520, 1200, 735, kRowHeight));
  // Not the window's default button, but Enter presses it while it has the focus.
  ok->setDefault(false);
  ok->setAutoDefault(true);
  ok->setFocus();
  // Hiding sends no close event, so neither WA_DeleteOnClose nor `closed` comes into play and the
  // same window can be shown again.
  connect(ok, &QPushButton::clicked, this, &QWidget::hide);

  CentreOnScreen(*this);
}

void Form2::closeEvent(QCloseEvent* event) {
  event->accept();
  // Qt deletes the window after this handler returns, so slots called directly from here still
  // find it whole.
  emit closed();
}

QString VersionLabelText(int major, int minor, int revision) {
  return QString("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

}  // namespace varnel
