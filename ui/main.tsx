// The global sheets first: a view's own rule wins over a global one of the same weight.
import "kestro:font-faces.css";
import "./main.css";
import { render } from "preact";
import { listenForFlush } from "./model/boardStore";
import { OverlayRoot } from "./views/OverlayRoot";

// Before anything else: the host may ask for the last save at any moment from now on.
listenForFlush();
render(<OverlayRoot />, document.getElementById("app")!);
