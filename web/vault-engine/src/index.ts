// The vault engine: index, links, search, snapshots, trash, renames and archives.
export * from "./vaultConfig";
export * from "./enginePaths";
export * from "./indexRecords";
export * from "./indexStore";
export * from "./indexCache";
export * from "./linkResolution";
export * from "./searchQuery";
export * from "./searchIndex";
export * from "./searchText";
export * from "./quickSwitch";
export * from "./engineEvents";
export * from "./concurrency";
export * from "./vaultEngine";
export * from "./zip/index";
