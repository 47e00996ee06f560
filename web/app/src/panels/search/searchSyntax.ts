/** The search syntax help, in the order shown under "Search syntax". */
export const SEARCH_SYNTAX_HELP: readonly { readonly syntax: string; readonly description: string }[] = [
  { syntax: "word word", description: "Notes containing every word (name, path, tags, headings, properties, text)" },
  { syntax: '"exact phrase"', description: "The words in this exact order" },
  { syntax: '-word  -"a b"', description: "Exclude notes that match" },
  { syntax: "a OR b", description: "Either side (OR in capitals); use ( ) to group" },
  { syntax: "path:Projects", description: "The file path contains the text" },
  { syntax: "file:japan", description: "The file name contains the text" },
  { syntax: "tag:#travel", description: "Has the tag (also nested tags such as travel/japan)" },
  { syntax: "content:word", description: "Match the note text only, not its name or path" },
  { syntax: "section:(a b)", description: "Both words in the same heading section" },
  { syntax: "[status:Draft]", description: 'Property equals a value; [status] means "has the property"' },
  { syntax: "/regex/", description: "A regular expression (JavaScript syntax) over the note text" },
];
