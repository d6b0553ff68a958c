var deep = "four levels down";
