#pragma once

#include "ocr/ProofLinks.h"

#include <QFrame>
#include <QStringList>
#include <functional>

class QKeyEvent;
class QLabel;
class QToolButton;

namespace moye {

// The small window beside the caret that shows a doubtful character's piece of the
// picture, the character outlined, how sure the reader was, and the reader's runners-up to
// pick from. It never takes the focus: the user types the right character over the
// selected one while looking at it, or picks a runner-up with a click or its number key.
class DoubtPopup : public QFrame {
public:
    explicit DoubtPopup(QWidget* parent);

    // While the popup shows, the keys typed in `editor` that it answers come to it: a number
    // 1–9 picks that runner-up, Esc closes it. Other keys go to the editor as ever.
    void watchKeysOf(QWidget* editor);
    // Called with the runner-up picked.
    void onPick(std::function<void(const QString&)> pick) { pick_ = std::move(pick); }

    // Shown with its top left corner at `at` (screen pixels), kept on the screen.
    void showDoubt(const ProofLinks::Doubt& doubt, QPoint at);
    void showNote(const QString& text, QPoint at);
    // The runners-up offered now (none for a note).
    const QStringList& choices() const { return choices_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAt(QPoint at);
    void setChoices(const QStringList& choices);
    void pick(qsizetype index);
    // The runner-up a key picks, -1 for none.
    qsizetype choiceOfKey(const QKeyEvent& key) const;

    QLabel* picture_;
    QLabel* text_;
    QWidget* choiceRow_;
    QList<QToolButton*> buttons_;
    QStringList choices_;
    std::function<void(const QString&)> pick_;
};

}  // namespace moye
