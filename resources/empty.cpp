// Placeholder until the pictures exist.
