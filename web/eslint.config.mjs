// Lint and format rules of the web half, run by scripts/test (`npx eslint .`).
// Besides the TypeScript checks it enforces the packages' dependency direction:
//   shared-types <- markdown <- vault-engine;  shared-types <- ui;
//   (vault-engine, markdown, ui) <- core <- (canvas, graph, plugin-api) <- app
// A package reaches another only through its door (`@corvane/<name>`, never a
// path into its sources), and only in that direction.
import js from "@eslint/js";
import stylistic from "@stylistic/eslint-plugin";
import tseslint from "typescript-eslint";

/** What each package may import besides itself. */
const ALLOWED = {
  "shared-types": [],
  markdown: ["shared-types"],
  "vault-engine": ["shared-types", "markdown"],
  ui: ["shared-types"],
  core: ["shared-types", "markdown", "vault-engine", "ui"],
  canvas: ["shared-types", "markdown", "vault-engine", "ui", "core"],
  graph: ["shared-types", "markdown", "vault-engine", "ui", "core"],
  "plugin-api": ["shared-types", "markdown", "vault-engine", "ui", "core"],
  app: ["shared-types", "markdown", "vault-engine", "ui", "core", "canvas", "graph", "plugin-api"],
};
const PACKAGES = Object.keys(ALLOWED);

/** Import patterns that reach into any package's sources instead of its door. */
const THROUGH_THE_DOOR = {
  group: ["@corvane/*/*", "@corvane/*/**"],
  message: "Import the package by its name; its index.ts is the door.",
};

function directionRule(pkg) {
  const forbidden = PACKAGES.filter((other) => other !== pkg && !ALLOWED[pkg].includes(other));
  const patterns = [THROUGH_THE_DOOR];
  if (forbidden.length > 0) {
    patterns.push({
      group: forbidden.flatMap((other) => [`@corvane/${other}`, `**/${other}/src/**`, `**/${other}/src`]),
      message: `${pkg} may import only ${ALLOWED[pkg].join(", ") || "no other package"} (the packages' dependency direction).`,
    });
  }
  // Relative paths into another package's sources are never allowed (tests may share fixtures).
  patterns.push({
    group: PACKAGES.filter((other) => other !== pkg).flatMap((other) => [`../**/${other}/src/**`, `../**/${other}/src`]),
    message: "Import another package by its name, not by a relative path.",
  });
  return {
    files: [`${pkg}/**/*.{ts,tsx}`],
    rules: { "no-restricted-imports": ["error", { patterns }] },
  };
}

export default tseslint.config(
  { ignores: ["**/node_modules/**", "**/dist/**", "app/public/**"] },
  js.configs.recommended,
  { files: ["*.mjs"], languageOptions: { globals: { console: "readonly", process: "readonly" } } },
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,mjs}"],
    plugins: { "@stylistic": stylistic },
    rules: {
      // Names are exported one by one from every index.
      "no-restricted-syntax": [
        "error",
        { selector: "ExportAllDeclaration", message: "Name each export; no `export *`." },
      ],
      // Path and text rules match control characters on purpose.
      "no-control-regex": "off",
      // Walking a tree from `this` is the plain way to write it.
      "@typescript-eslint/no-this-alias": "off",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" }],
      "@typescript-eslint/consistent-type-imports": ["error", { fixStyle: "inline-type-imports", disallowTypeAnnotations: false }],
      "@stylistic/quotes": ["error", "double", { avoidEscape: true, allowTemplateLiterals: "always" }],
      "@stylistic/semi": ["error", "always"],
      "@stylistic/indent": ["error", 2, { SwitchCase: 1, ignoredNodes: ["TemplateLiteral *", "ConditionalExpression", "TSUnionType", "TSIntersectionType", "ArrowFunctionExpression[body.type='ArrowFunctionExpression'] *"] }],
      "@stylistic/comma-dangle": ["error", "always-multiline"],
      "@stylistic/no-trailing-spaces": "error",
      "@stylistic/eol-last": "error",
      "@stylistic/no-tabs": "error",
      "@stylistic/no-multiple-empty-lines": ["error", { max: 1, maxEOF: 0 }],
      "@stylistic/brace-style": ["error", "1tbs", { allowSingleLine: true }],
      "@stylistic/keyword-spacing": "error",
      "@stylistic/space-before-blocks": "error",
      "@stylistic/arrow-parens": ["error", "always"],
      "@stylistic/max-len": ["error", { code: 170, ignoreStrings: true, ignoreTemplateLiterals: true, ignoreRegExpLiterals: true, ignoreUrls: true }],
    },
  },
  ...PACKAGES.map(directionRule),
);
