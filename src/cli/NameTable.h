#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <utility>

// The names by which the user chooses one of a set (a format, say): the one list from which
// the parser checks a choice, the help and the error words list them and the completions
// offer them. A new member of the set needs its row here and nothing else of the command line.
template <typename Value> class NameTable
{
public:
    NameTable(std::initializer_list<std::pair<Value, const char*>> rows)
    {
        for (const auto& [value, name] : rows)
            m_rows.append({value, QLatin1StringView(name)});
    }

    // In the table's order, which is the order the help shows.
    QStringList names() const
    {
        QStringList names;
        for (const Row& row : m_rows)
            names.append(row.name);
        return names;
    }

    std::optional<Value> find(QStringView name) const
    {
        for (const Row& row : m_rows)
            if (name == row.name)
                return row.value;
        return std::nullopt;
    }

    QString nameOf(Value value) const
    {
        for (const Row& row : m_rows)
            if (row.value == value)
                return row.name;
        return QString();
    }

    // The first row is the default where the option is not given.
    Value first() const { return m_rows.first().value; }

private:
    struct Row
    {
        Value value;
        QLatin1StringView name;
    };
    QList<Row> m_rows;
};
