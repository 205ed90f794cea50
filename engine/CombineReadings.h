#pragma once

#include "engine/Reading.h"

#include <QString>
#include <functional>

namespace moye {

// One line read by PP-OCR and again by Tesseract's traditional model, combined
// character by character after aligning the two readings: PP-OCR reads the characters
// of its list better, but it cannot give the traditional characters its list lacks —
// it drops them or puts a simplified or look-alike form in their place. So where the
// readings differ, Tesseract's character wins when PP-OCR's list lacks it, when PP-OCR
// gave no character there (Chinese characters and marks only), or when PP-OCR gave a
// simplified-only form for a traditional one, when PP-OCR itself held Tesseract's character
// likely there and Tesseract is sure of it, or when PP-OCR was quite unsure of its
// character and Tesseract sure of its own; otherwise PP-OCR's stands. A character only Tesseract
// gave is taken when it is Chinese and Tesseract was not unsure of it. Spaces are ignored.
// printedCount: how many characters and marks the picture holds when known (a column cut
// at its characters), else 0; characters only Tesseract gave are then taken, likeliest
// first, only as far as PP-OCR's reading falls short of that number.
QString combineReadings(const Reading& paddle, const Reading& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows, int printedCount = 0);
// The same combination character by character (spaces left out): PP-OCR's characters with
// their confidences, places and runners-up; a character Tesseract put in has no confidence
// (negative) and Tesseract's place when PP-OCR gave none there. Where the two readers gave
// different characters at one place, `disagreed` is set and the character not taken leads
// the alternatives; a character only Tesseract gave is `disagreed` too.
Reading combinedReading(const Reading& paddle, const Reading& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows, int printedCount = 0);
// Both readings as sure of every character.
QString combineReadings(const QString& paddle, const QString& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows);

}  // namespace moye
