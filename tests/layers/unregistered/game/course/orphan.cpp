// A fixture for the registration check: a component type nothing registers.
MD_REGISTER(Orphan) {}
