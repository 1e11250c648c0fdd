// Widgets of the menu's widget set looked up by their place, for code outside the menu that reads or fills
// them (the session's forms and link); a place the menu has not filled yet reads as absent. Main thread only
// (online/session_threads.h).
#include "core/engine.h"

#include "ui/bouton.h"
#include "ui/input_box.h"

input_box* Engine::inputBoxAt(size_t n) const { return n < inputBoxes.size() ? inputBoxes[n].get() : nullptr; }

bouton* Engine::buttonAt(size_t n) const { return n < buttons.size() ? buttons[n].get() : nullptr; }

std::string Engine::inputBoxText(size_t n) const
{
    const input_box* box = inputBoxAt(n);
    return box ? box->text.text : std::string();
}

bool Engine::optionTicked(size_t n) const
{
    const auto* option = dynamic_cast<const option_bouton*>(buttonAt(n));
    return option && option->firstShown();
}
