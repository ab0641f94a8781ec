import { en } from "./en";

// The English table is the reference: the other two are declared with this type, so a missing or
// extra key, or a formatting function with other arguments, fails the type check.
export type TextTable = typeof en;
