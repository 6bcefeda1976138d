// Placeholder until the stand-in engine lands.
namespace solidar_engine {}
