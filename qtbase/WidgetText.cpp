#include "qtbase/WidgetText.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "platform/CodePage.h"
#include "qtbase/Beep.h"

QString ToQt(std::string_view cp1251) {
  const std::string utf8 = platform::Utf8FromCp1251(cp1251);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQt(const QString& text) {
  return platform::Cp1251FromUtf8(text.toStdString());
}

QString Ru(const char* utf8) {
  return ToQt(platform::Cp1251FromUtf8(utf8));
}

namespace {

bool HasCp1251Form(QChar c) {
  return !c.isSurrogate() && platform::Cp1251FromUnicode(c.unicode()).has_value();
}

bool IsControl(QChar c) {
  return c.category() == QChar::Other_Control;
}

// A line edit validates its whole new text after every change; what an edit
// brought in is the part that differs from the text last let through. A
// text the program sets (setText) comes without an undo step, and is taken
// as it is.
class Cp1251Guard : public QValidator {
 public:
  explicit Cp1251Guard(QLineEdit* box) : QValidator(box), box_(box), accepted_(box->text()) {}

  State validate(QString& input, int& pos) const override {
    if (!box_->isUndoAvailable()) return Accept(input);
    qsizetype head = 0;
    const qsizetype shorter = std::min(input.size(), accepted_.size());
    while (head < shorter && input[head] == accepted_[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           input[input.size() - 1 - tail] == accepted_[accepted_.size() - 1 - tail])
      ++tail;
    const QString brought = input.mid(head, input.size() - head - tail);
    if (!std::all_of(brought.begin(), brought.end(), HasCp1251Form)) {
      Beep();
      return Invalid;
    }
    if (std::any_of(brought.begin(), brought.end(), IsControl)) {
      QString kept = brought;
      kept.removeIf(IsControl);
      input.replace(head, brought.size(), kept);
      if (pos > head) pos = std::max(head, pos - (brought.size() - kept.size()));
      Beep();
    }
    return Accept(input);
  }

 private:
  State Accept(const QString& input) const {
    accepted_ = input;
    return Acceptable;
  }

  const QLineEdit* box_;
  mutable QString accepted_;
};

}  // namespace

void GuardTextBox(QLineEdit* box) {
  box->setMaxLength(std::numeric_limits<int>::max());  // ops.txt may hold longer values
  box->setValidator(new Cp1251Guard(box));
}

void SetBoxText(QLineEdit* box, std::string_view cp1251) {
  box->setText(ToQt(cp1251));
}
