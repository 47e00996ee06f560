// How the page gets at vaults on its platform: the shell's and the browser's
// hosts, the demo vault and the Android bridge.
export * from "./vaultHost";
export * from "./shellVaultHost";
export * from "./browserVaultHost";
export * from "./demoVault";
export { DEMO_VAULT_NAME } from "./demoVaultHost";
export * from "./android";
export * from "./getVaultHost";
