// The Overview: first paint of a loaded section and the cost of one status change.
