// The lowest fixed cost of any run: a console program that ends at once.
int main() { return 0; }
