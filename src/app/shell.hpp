// What the application needs from the shell that hosts the page: the window
// (GTK/WebKit), the loopback HTTP server, or no window at all. The shell
// object is the application's "context": App keeps it from startup on and
// uses it for events, dialogs, quitting and printing.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace app {

class Shell {
 public:
  virtual ~Shell() = default;

  // Sends the named event to the page. `args` is a JSON array holding the
  // event's arguments, one element each ("file-opened" has one: the list of
  // paths). May be called from any thread.
  virtual void EmitEvent(std::string_view name, const nlohmann::ordered_json& args) = 0;

  // Shows a modal error dialog and returns once the user has dismissed it.
  virtual void ShowErrorDialog(std::string_view title, std::string_view message) = 0;

  // Asks the shell to quit; returns at once.
  virtual void Quit() = 0;

  // Asks the shell to print the page; returns at once, never fails.
  virtual void PrintWindow() = 0;
};

}  // namespace app
