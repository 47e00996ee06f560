// Filled by the live preview bundle.
