// The editable transmit view: 8-bit text with CR LF line breaks, no word
// wrap, scroll bars as needed, Tab typed as a character, and a maximum
// length (in characters, a line break counting one) for typing and pasting.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

class TransmitView : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(qsizetype maxLength READ MaxLength WRITE SetMaxLength)

 public:
  static constexpr qsizetype kDefaultMaxLength = 10485760;

  explicit TransmitView(QWidget* parent = nullptr);

  // The whole text, line breaks as CR LF; characters beyond U+00FF as '?'.
  QByteArray Text() const;
  // CR LF, LF and a lone CR become line breaks; every other byte is kept.
  void SetText(const QByteArray& text);
  QByteArray SelectedText() const;
  // The selection's length in characters, a line break counting one.
  int SelLength() const;

  qsizetype MaxLength() const { return maxLength_; }
  void SetMaxLength(qsizetype length);
  // The characters the document holds, a line break counting one.
  qsizetype CharacterCount() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  qsizetype roomFor() const;

  qsizetype maxLength_ = kDefaultMaxLength;
};
