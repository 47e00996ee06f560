// The vault engine: index, links, search, snapshots, trash, renames and archives.
export * from "./vaultConfig";
export * from "./enginePaths";
export * from "./linkResolution";
export * from "./searchQuery";
export * from "./searchIndex";
export * from "./searchText";
export * from "./concurrency";
export * from "./zip/index";
