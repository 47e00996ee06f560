// The markdown package: the note grammar (parseNote and friends) and the HTML renderer with its sanitiser.
export * from "./grammar/index";
export * from "./render/index";
