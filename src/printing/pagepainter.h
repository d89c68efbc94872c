// Painting prepared pages on any paint device (screen, printer, PDF).
#pragma once

#include "printing/preparedreport.h"

class QPainter;

// Paints a page with its top-left corner at origin (device pixels), zoom 1
// being the real size on the device (its logical resolution). The page
// background is not painted.
void paintPage(QPainter &painter, const PreparedPage &page, double zoom = 1.0, QPointF origin = {});
