#pragma once

class QWidget;

namespace lumaret {

class AuthManager;

// The root screen element: the navigation shell with the product's title, theme, locale and
// route table, opened on "/home" when signed in and on "/login" otherwise.
class MyApp {
public:
    static constexpr const char* title = "Lumaret";

    // Builds the shell inside `host` (borrowed) and opens the first route. Reads isLogged once;
    // later session changes move between routes explicitly.
    static void build(QWidget* host, AuthManager* authManager);
    static const char* initialRoute(bool isLogged) { return isLogged ? "/home" : "/login"; }
};

} // namespace lumaret
