#pragma once

#include <QString>
#include <functional>

namespace moye {

// One line read by PP-OCR and again by Tesseract's traditional model, combined
// character by character after aligning the two readings: PP-OCR reads the characters
// of its list better, but it cannot give the traditional characters its list lacks —
// it drops them or puts a simplified or look-alike form in their place. So where the
// readings differ, Tesseract's character wins when PP-OCR's list lacks it, when PP-OCR
// gave no character there (Chinese characters and marks only), or when PP-OCR gave a
// simplified-only form for a traditional one; otherwise PP-OCR's stands. Spaces are ignored.
QString combineReadings(const QString& paddle, const QString& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows);

}  // namespace moye
