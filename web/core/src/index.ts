// The workspace core: how vaults are found and opened on each platform.
export * from "./vaultHost/index";
