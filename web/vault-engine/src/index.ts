// The vault engine: index, links, search, snapshots, trash, renames and archives.
export * from "./engine";
export * from "./zip/index";
