// An empty function that takes nothing and changes no state.
void zeltoCorePlaceholder() {}
