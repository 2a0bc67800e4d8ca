// Text between Qt and the rest of the program, which takes 8-bit text in the
// system's code page.
#ifndef VARNEL_WINDOW_LOCAL_TEXT_H_
#define VARNEL_WINDOW_LOCAL_TEXT_H_

#include <QString>
#include <string>
#include <string_view>

namespace varnel {

// The run and the file system take 8-bit text in the system's code page.
inline std::string ToLocal8Bit(const QString& text) { return text.toLocal8Bit().toStdString(); }

inline QString FromLocal8Bit(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace varnel

#endif  // VARNEL_WINDOW_LOCAL_TEXT_H_
