#pragma once
// Measures what a child sees of the objects to count: each object's silhouette alone and as
// it shows among everything else (an id pass of the renderer), how far apart neighbours are,
// how tall each stands across its row, and how light it looks. Also lays pictures out on
// contact sheets for people to look at.
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/render/Bitmap.h"

namespace zv {
class AppServices;
class Node;
}  // namespace zv

// The rules every counted object meets at every pose.
struct SightRules {
    double minVisible = 0.70;    // of its own unoccluded silhouette
    int minGap = 3;              // free pixels between two objects' silhouettes
    int minTall = 40;            // pixels across its row
    double minLuminance = 0.18;  // mean linear luminance: a mid grey (L* 50)
};

struct ObjectSight {
    int pixels = 0;        // of its silhouette alone
    double visible = 0;    // share of those seen in the whole scene
    int tall = 0;          // extent across its row, pixels
    int gap = 99;          // free pixels to the nearest other object (99: far)
    double luminance = 0;  // mean linear luminance of its seen pixels
};

struct SceneSight {
    std::vector<ObjectSight> objects;
    std::vector<std::string> faults;  // empty when every rule holds
    zv::Bitmap picture;               // the frame as rendered
};

// One object's silhouette alone on screen (top row 0).
struct Outline {
    int pixels = 0;
    glm::vec2 centre{0};
    glm::ivec4 box{0};
};

class Sight {
  public:
    explicit Sight(zv::AppServices& services) : services_(services) {}

    // The objects are measured; every other opaque mesh may hide them, except nodes named
    // "CardPicture" and what lies under them, and so may the controls over the view. An object
    // the edge of the screen cuts is a fault. An object's row runs along its parent's x axis:
    // "tall" is across it on screen.
    SceneSight Look(const std::vector<zv::Node*>& objects, const SightRules& rules = {});
    Outline Alone(const zv::Node* object);

  private:
    zv::AppServices& services_;
};

// A sheet of tiles, four to a row, each scaled into tileSize; a tile marked bad gets a red
// frame.
class ContactSheet {
  public:
    explicit ContactSheet(glm::ivec2 tileSize = {360, 270}) : tile_(tileSize) {}
    // crop: x0, y0, x1, y1 of the picture (top row 0); empty: all of it.
    void Add(const zv::Bitmap& picture, glm::ivec4 crop, bool bad);
    void Skip() { ++count_; }
    bool Save(const std::string& path) const;
    int Count() const { return count_; }

  private:
    glm::ivec2 tile_;
    int count_ = 0;
    struct Tile {
        zv::Bitmap image;
        bool bad;
        int slot;
    };
    std::vector<Tile> tiles_;
};

// The screen box (x0, y0, x1, y1, top row 0) of a card node of the given size in engine units,
// lying in its local XZ plane.
glm::ivec4 CardBox(const zv::Node& card, glm::vec2 size, glm::ivec2 screen);
// Where the sheets go: $ZIVREL_CONTACT_SHEETS, else the build's contact-sheets folder.
std::string ContactSheetFolder();
