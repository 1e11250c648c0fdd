// MapBox: the scrolling map list of the game-creation screen, 13 caption rows with a track, thumb and arrows.
#pragma once

#include "ui/bouton.h"

#include <memory>
#include <vector>

struct DownloadList;

class MapBox : public bouton {
public:
    MapBox();
    void setPosition(int x, int y) override;
    // Rebuilds the row buttons from the list (not owned); the selection is clamped into the new list.
    void setMapList(const DownloadList* list);
    void clearRows();
    void scrollUp();
    void scrollDown();
    void setScroll(int n);
    int selectedIndex() const { return selected; }
    void updateAndDraw(int mouseX, int mouseY, int screenWidth, int screenHeight, bool buttonDown, bool showCaption,
                       float dt) override;
    // Anywhere on its panel, its track or its arrows.
    bool takesPointer(int mouseX, int mouseY, int screenWidth, int screenHeight) const override;

    bouton upArrow;
    bouton downArrow;
    int firstRow = 0;
    int visibleRows = 13;
    int selected = 0;
    const DownloadList* list = nullptr;
    std::vector<std::unique_ptr<bouton>> rows;

private:
    void clampScroll();
    int entryCount() const;
};
