// Small engine helpers with fixed vectors, shared by every package that names
// vault files or ranks names.
export * from "./hashPath";
export * from "./fuzzyMatch";
