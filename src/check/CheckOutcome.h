#pragma once

#include <QChar>

#include <optional>

// What fetching one link found, and the mark it earns.
struct CheckOutcome
{
    // A response came back, whatever its HTTP status.
    bool arrived = false;
    // The page carried the error marker "<TITLE>ERROR".
    bool markerFound = false;

    // "+" for a page without the marker, "-" for one with it, none when no page came.
    std::optional<QChar> mark() const
    {
        if (!arrived)
            return std::nullopt;
        return markerFound ? QChar(u'-') : QChar(u'+');
    }
};
