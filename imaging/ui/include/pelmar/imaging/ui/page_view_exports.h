// The imaging library's flat page-view functions over the process's page list and renderer
// (page_renderer.h), with their historical names and results. UI thread only.
#pragma once

#include <QImage>
#include <QPainter>

namespace pelmar::imaging {

// Draws page `page` at `zoom` from scroll position (x, y); 1 when drawn, 0 otherwise.
int ImageToScreen(int page, QPainter& painter, int x, int y, int zoom);
// Draws the page's thumbnail at (0, 0); 1/0.
int NIToScreen(QPainter& painter, int page);
// Rebuilds the page's thumbnail from its source (after an edit), in the current orientation.
int NIRefresh(int page);
// Thumbnail width (what 0) or height (1); 0 for a missing page or another `what`.
int GetNParam(int page, int what);
const QImage& GetNImage(int page);
// Rows of viewer image `index` (the console sizes its fax sheet with it); 0 when missing.
int ShImageHeight(int index);
// Current rotation (0), mirror state (1), zoom view width (2) or height (3).
int GetBmParam(int what);
const QImage& GetBmImage();
// The page's rotation (0), mirror state (1), source width (2) or height (3).
int GetSourceParam(int page, int what);
const QImage& GetSourceImage(int page);
// Draws the one-off preview at (0, 0); 1 when there is one.
int OFIToScreen(QPainter& painter);

// The user's quarter turn (direction 0 clockwise, 1 half, 2 counter-clockwise) or flip (0
// left–right, 1 top–bottom) of the shown page: 1, or 0 (nothing changed) when memory runs out
// or there is no such page.
int RotateBM(int page, int direction);
int MirrorBM(int page, int direction);
// Turns every viewer image by a half turn in place (the page "going through" the machine).
void RotateFSheet();

}  // namespace pelmar::imaging
