#pragma once

#include <QRect>
#include <QSize>

#include <string_view>

// Where every control of the main window stands, in twips, relative to the control that holds
// it. The window places its controls from these tables and the layout test reads them, so a
// position is written down once.
namespace MainWindowLayout {

// What a position is relative to: the window's client area, the inside of the toolbar strip
// (within its frame), or the "Select" frame.
enum class In { Client, Strip, Frame };

struct Place
{
    const char* name;
    In in;
    int left;
    int top;
    int width;
    int height;
};

inline constexpr QSize client{8145, 4770};

inline constexpr Place places[] = {
    {"Picture1", In::Client, 0, 0, 8145, 435},
    {"Picture2", In::Strip, 120, 95, 240, 225},
    {"Picture3", In::Client, 585, 100, 240, 225},
    {"Picture4", In::Strip, 1215, 95, 240, 240},
    {"Picture7", In::Strip, 1635, 95, 240, 240},
    {"Picture6", In::Strip, 2115, 95, 240, 240},
    {"Picture8", In::Strip, 2790, 95, 195, 195},
    {"Picture5", In::Strip, 3555, 95, 240, 240},
    {"Text1", In::Strip, 4560, 22, 1695, 360},
    {"Text2", In::Strip, 6480, 10, 1455, 360},
    {"Label4", In::Client, -360, 930, 2655, 360},
    {"Label1", In::Client, 2640, 930, 2655, 360},
    {"Label2", In::Client, 5490, 930, 2655, 360},
    {"FileKatalog", In::Client, 120, 1275, 1695, 1890},
    {"lstTest", In::Client, 1965, 1275, 615, 1980},
    {"lstLink", In::Client, 2670, 1275, 2550, 1980},
    {"txtDesc", In::Client, 5310, 1275, 2685, 1845},
    {"LblNumSite", In::Client, 5205, 3180, 2670, 360},
    {"Label6", In::Client, 2640, 3360, 2655, 855},
    {"Frame1", In::Client, 210, 3525, 2160, 720},
    {"optMail", In::Frame, 345, 270, 1155, 300},
    {"optSite", In::Frame, 1200, 225, 1695, 390},
};

// The separator lines of the toolbar strip: 3 pixels wide about x, from top down to bottom,
// where the part below the strip's inside is cut off.
struct Separator
{
    const char* name;
    int x;
    int top;
    int bottom;
};

inline constexpr Separator separators[] = {
    {"Line1", 1005, 0, 480},
    {"Line2", 2520, 15, 495},
    {"Line3", 3255, 15, 495},
    {"Line4", 4080, 0, 480},
};

// The named entry of a table; a name it lacks does not compile where it is asked for as a
// constant, and stops the program otherwise.
template <typename Entry, std::size_t size>
constexpr const Entry& find(const Entry (&table)[size], std::string_view name)
{
    for (const Entry& entry : table) {
        if (name == entry.name)
            return entry;
    }
    throw "no such control in the main window's layout";
}

// The control's rectangle in twips.
constexpr QRect twipsOf(std::string_view name)
{
    const Place& place = find(places, name);
    return QRect(place.left, place.top, place.width, place.height);
}

} // namespace MainWindowLayout
