#pragma once

#include <cstddef>

// The main window's commands by the menu item that runs them: which button
// runs which item, and which items a run refuses. The same list disables
// the items and buttons while a link test, a mail run (a preview too) or
// the harvest is under way, and makes their handlers refuse the command,
// so that nothing shown enabled does nothing and nothing shown disabled
// runs.
namespace commandtable {

enum class Menu { File, Sites, Links, Tools };

struct Command {
    Menu menu;
    int item;
};

// A second run, what changes the sites and links a run works through, and
// what reads, writes, closes or rewrites the database under it (the export
// stamps the links it wrote out, the report reads the links the run is
// changing, the options set what the run reads).
inline constexpr Command kRefusedWhileRunning[] = {
    {Menu::File, 0},   // Preview E-mail
    {Menu::File, 1},   // Send E-mail
    {Menu::File, 2},   // Test Links
    {Menu::File, 4},   // Import Links
    {Menu::File, 5},   // Export Links
    {Menu::File, 7},   // Site Report
    {Menu::Sites, 0},  // New
    {Menu::Sites, 1},  // Edit
    {Menu::Sites, 2},  // Copy
    {Menu::Sites, 3},  // Rename
    {Menu::Sites, 5},  // Delete
    {Menu::Links, 0},  // New
    {Menu::Links, 1},  // Edit
    {Menu::Links, 2},  // Delete
    {Menu::Links, 4},  // Select All
    {Menu::Links, 6},  // Set E-mail
    {Menu::Links, 7},  // Set for Test
    {Menu::Links, 8},  // Set Multiple Tests
    {Menu::Links, 9},  // Change Status
    {Menu::Links, 13}, // Customize Link List
    {Menu::Tools, 2},  // Backup/Restore
    {Menu::Tools, 3},  // Repair
    {Menu::Tools, 4},  // Compact
    {Menu::Tools, 6},  // Link Categories
    {Menu::Tools, 8},  // Program Options
};

constexpr bool refusedWhileRunning(Menu menu, int item)
{
    for (const Command &c : kRefusedWhileRunning)
        if (c.menu == menu && c.item == item)
            return true;
    return false;
}

// A button of one of the window's bars and the menu item it runs.
struct Button {
    int index;
    Command runs;
};

inline constexpr Button kToolbarButtons[] = {
    {1, {Menu::File, 0}}, {2, {Menu::File, 1}}, {4, {Menu::File, 2}}, {8, {Menu::Tools, 0}}, {9, {Menu::Tools, 8}},
};

inline constexpr Button kSiteButtons[] = {
    {1, {Menu::Sites, 0}}, {2, {Menu::Sites, 1}}, {3, {Menu::Sites, 2}}, {5, {Menu::Sites, 5}},
};

inline constexpr Button kLinkButtons[] = {
    {0, {Menu::Links, 0}}, {1, {Menu::Links, 1}}, {2, {Menu::Links, 2}}, {3, {Menu::Links, 6}},
    {4, {Menu::Links, 7}}, {5, {Menu::Links, 9}}, {6, {Menu::Links, 8}},
};

// The menu item a button runs; false for a button that runs none.
template <size_t N>
constexpr bool itemOf(const Button (&bar)[N], int index, Command &out)
{
    for (const Button &b : bar)
        if (b.index == index) {
            out = b.runs;
            return true;
        }
    return false;
}

} // namespace commandtable
