#pragma once

class HelpViewer;
class MainOps;
class PhoneBook;
struct WindowPlaces;

// What every dialog is handed when it is opened: the program-wide book and window places, the
// main window's three operations and the help viewer.
struct DialogContext {
    PhoneBook& book;
    WindowPlaces& places;
    MainOps& main;
    HelpViewer& help;
};
