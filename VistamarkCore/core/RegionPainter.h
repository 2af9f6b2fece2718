#pragma once
// One numbered region as every picture shows it: the tinted inside, the outline, the number
// badge on the top-left corner and the label tag below. The overlay, the annotated display image
// and the agent's annotated capture draw with this one painter; they differ only in data (a
// RegionStyle). Pure drawing with QPainter; safe on any thread.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace vm {

// Every length is in points; the painter multiplies it by its unit (pixels per point).
struct RegionStyle {
  enum class Tag {
    darkPlateWithDot,      // a dark rounded plate under the region: coloured dot, label; none without a label
    lightPlateWithNumber,  // a light plate ending just under the region: "[n] label" in the region's colour
  };
  enum class Shadows { none, stepped, blurred };  // stepped: cheap enough for live drawing

  double cornerRadius = 0;
  double fillAlpha = 0;            // of the region's colour inside; left out in spotlight mode
  double borderAlpha = 1;
  double borderWidth = 2;
  double spotlightBorderWidth = 2;
  double haloWidth = 0;            // a faint dark line just outside the border; 0: none
  bool haloInSpotlight = false;
  double badgeDiameter = 24;
  double badgeInset = 0;           // badge centre from the corner towards the inside, in diameters
  bool badgeRing = false;
  double numberPixelSize = 13;
  Tag tag = Tag::darkPlateWithDot;
  double labelPixelSize = 12;
  Shadows shadows = Shadows::none;

  // The overlay while regions are drawn, the annotated display image of a session, and the
  // agent's capture_annotated.
  static const RegionStyle& overlay();
  static const RegionStyle& displayImage();
  static const RegionStyle& agentCapture();
};

class RegionPainter {
 public:
  RegionPainter() = delete;

  struct Region {
    QRectF rect;   // device coordinates of the painter
    QColor color;
    int number = 1;
    QString label;
  };

  // `unit` is device pixels per point; spotlight mode keeps the region sharp instead of tinting it.
  static void paint(QPainter& painter, const Region& region, const RegionStyle& style, double unit,
                    bool spotlight = false);
};

}  // namespace vm
