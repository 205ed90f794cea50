#pragma once

#include "ocr/ProofLinks.h"

#include <QFrame>

class QLabel;

namespace moye {

// The small window beside the caret that shows a doubtful character's piece of the
// picture, the character outlined, and how sure the reader was. It never takes the focus:
// the user types the right character over the selected one while looking at it.
class DoubtPopup : public QFrame {
public:
    explicit DoubtPopup(QWidget* parent);

    // Shown with its top left corner at `at` (screen pixels), kept on the screen.
    void showDoubt(const CharCrop& crop, double confidence, QPoint at);
    void showNote(const QString& text, QPoint at);

private:
    void showAt(QPoint at);

    QLabel* picture_;
    QLabel* text_;
};

}  // namespace moye
