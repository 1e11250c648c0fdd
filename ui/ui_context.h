// The renderer the widgets draw through: the GL one in the game, a recording one in tests.
#pragma once

class Renderer2D;

// Never null: until one is set, a renderer that loads nothing and draws nothing.
Renderer2D& uiRenderer();
// Sets the renderer (nullptr restores the silent one); returns the previous one.
Renderer2D* setUiRenderer(Renderer2D* renderer);
