// The spend-history panel: first paint once the data has arrived.
