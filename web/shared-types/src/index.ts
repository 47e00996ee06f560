// Records and helpers shared by every package: the platform layer (bridge, errors,
// paths, file-system back ends) and the engine's small helpers with fixed vectors.
export * from "./platform/index";
export * from "./engine/index";
