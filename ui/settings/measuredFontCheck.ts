// Without a host, whether a family is installed can only be measured: text set in the family
// (with a generic face behind it) takes another width than the generic face alone.
import { familyWithFallback } from "./fontStack";

const sample = "mmmmmmmmmmlli WQ@#0123456789";
const generics = ["monospace", "serif"];

export async function measuredFontCheck(family: string): Promise<boolean> {
  const context = document.createElement("canvas").getContext("2d");
  if (!context) throw new Error("text cannot be measured here");
  const width = (font: string) => {
    context.font = font;
    return context.measureText(sample).width;
  };
  // The generic face first: a font text the canvas refused would leave it in place, so a refused
  // name measures as missing rather than as found.
  return generics.some(
    (generic) => width(`12px ${generic}`) !== width(`12px ${familyWithFallback(family, generic)}`),
  );
}
