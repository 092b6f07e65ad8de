#pragma once
// Reads the text shown in an area of the screen, with the tesseract OCR
// engine: how a test tells what the program's status line says.

#include <QImage>
#include <string>

namespace e2e {

// True when tesseract is installed.
bool TextRecognitionAvailable();

// The one line of text in `image` (a status line, a caption), with its
// runs of white space made single spaces; empty when none was recognised.
std::string ReadLineOfText(const QImage& image);

}  // namespace e2e
