#pragma once

#include "engine/CombineReadings.h"

#include <QString>

#include <functional>

namespace moye {

// The half-width form of a full-width Latin letter, figure or mark (， for ",", Ａ for
// "A"); any other character as it is.
char32_t halfWidthForm(char32_t c);

// Removes the spaces the engine puts between Chinese, Japanese and Korean characters
// (and their full-width punctuation); spaces between Latin words stay.
QString removeSpacesBetweenCjk(const QString& text);

// Punctuation beside Chinese text in its full-width form (, . : ; ! ? ( ) become
// ，。：；！？（）), as Chinese is printed; punctuation between Latin words and digits
// (3.14, "a, b") stays half-width.
QString fullWidthPunctuationInChinese(const QString& text);

// A line of Latin print (letters, no Chinese, Japanese or Korean character) with its
// punctuation in the half-width forms it is printed in (hack，hack，。。。 becomes
// hack, hack, ...): the readers give full-width marks beside Latin now and then.
QString halfWidthPunctuationInLatin(const QString& line);
// Whether text holds a Chinese, Japanese or Korean character other than a mark the readers
// give in full width beside Latin print.
bool holdsChinese(const QString& text);

// Web and file addresses as printed, without the spaces the gaps of small print put into
// them (http: //www. example .org becomes http://www.example.org) and with the second
// slash of http:// where one was lost; the words after an address stay apart.
QString addressesWithoutSpaces(const QString& text);

// Dots the recognizer reads for commas: the radical 丶 after a Chinese character becomes
// the enumeration comma 、 it was printed as, an unsure middle dot between two characters
// the comma ， it most likely was (before the reading is combined with another reader's,
// so the two line up).
void commasForDots(Reading& reading);

// Letters and figures the recognizer was unsure of, read as their look-alikes, where the
// characters beside them tell: a figure starting a TeX command (\1im, \1__key) the
// letter it was likely to be (\lim, \l__key), a letter between figures (2O21) the figure;
// a letter where an opening bracket was likely and a closing one after it has no partner
// (\beginfequation}) the bracket, as an opening bracket whose partner never closes takes
// the one among its runners-up that does (\usepackage[pstricks}); a dollar sign before a
// figure, with the section sign among its runners-up or opening a heading, that sign
// (§2.1, §3.8 盒子); a small letter of a capital's shape, or a zero, inside a word of
// capitals the capital (EMCMoT, VEL0CITY). (A figure between letters is often one:
// extra1source, a2n.)
void lookAlikesByTheirNeighbours(Reading& reading);

// Italic Latin letters of mathematics the recognizer took, unsure, for Greek ones (a for
// α, x for α): a Greek letter is kept where Greek shows around it (another Greek letter in
// the line, or an angle after sin, cos or tan), else it takes its likeliest Latin runner-
// up; an unsure a right after sin, cos or tan with α for runner-up is α.
void latinLettersOfMathematics(Reading& reading);

// On a traditional page, the simplified-only characters of a reading in the forms
// toTraditional gives them in their line (its words decide: 后 stays in 皇后); every other
// character as it is. A conversion of another length leaves the reading alone.
void traditionalFormsLeft(Reading& reading,
                          const std::function<QString(const QString&)>& toTraditional);

}  // namespace moye
