// MessageAnswerer presses OK on the message boxes a window test meets, and
// keeps what they said.
#ifndef VARNEL_TESTS_WINDOW_MESSAGE_ANSWERER_H_
#define VARNEL_TESTS_WINDOW_MESSAGE_ANSWERER_H_

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace varnel::testing {

struct ShownMessage {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

// Presses OK on every modal message box that opens while it lives, and keeps
// what each box said.
class MessageAnswerer final : public QObject {
 public:
  MessageAnswerer();

  const QList<ShownMessage>& messages() const { return messages_; }

 private:
  void Answer();

  QTimer timer_;
  QList<ShownMessage> messages_;
};

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_WINDOW_MESSAGE_ANSWERER_H_
